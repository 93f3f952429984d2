// Hex colour text, theme fills from JSON and smart selection on arbitrary input.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "semantic_selection/semantic_selection.h"
#include "ui/color/fill.h"
#include "ui/color/hex_color.h"

// Runs three independent readers over the same bytes, trapping when a colour does not survive
// formatting and reparsing or a smart selection misses its position.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  using namespace kivo_core;
  if (auto colour = ui::color::parse_hex_color(text)) {
    auto again = ui::color::parse_hex_color(ui::color::format_hex_color(*colour));
    if (!again || *again != *colour) __builtin_trap();  // formatting round-trips
  }
  auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!json.is_discarded()) (void)ui::color::Fill::from_json(json);
  // The position may equal size, where the check below accepts no range at all: size 4 and first
  // byte 9 give 9 % 5 = 4.
  std::size_t position = size == 0 ? 0 : data[0] % (size + 1);
  if (auto range = semantic_selection::smart_select_range(text, position)) {
    if (!(range->first <= position && position < range->second && range->second <= size)) __builtin_trap();
  }
  return 0;
}
