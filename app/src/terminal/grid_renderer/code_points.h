// The code points of grid cell text, decoded as the renderer draws them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

#include <utf8proc.h>

#include "terminal/model/ansi/char_width.h"

namespace kivo::terminal::grid_renderer {

// Calls `f` with each code point of `text` in order; invalid bytes end the text.
template <class F>
void for_each_code_point(std::string_view text, F&& f) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t c = 0;
    const utf8proc_ssize_t used = utf8proc_iterate(bytes, left, &c);
    if (used <= 0) return;
    f(static_cast<char32_t>(c));
    bytes += used;
    left -= used;
  }
}

// The cells the text takes as the grid writes it: two for a wide character, none for a
// combining one. Invalid bytes end the count.
inline std::uint64_t cell_count(std::string_view text) {
  std::uint64_t cells = 0;
  for_each_code_point(text, [&](char32_t c) {
    cells += static_cast<std::uint64_t>(std::max(model::ansi::char_width(c), 0));
  });
  return cells;
}

}  // namespace kivo::terminal::grid_renderer
