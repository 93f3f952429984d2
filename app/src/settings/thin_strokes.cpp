#include "settings/thin_strokes.h"

#include <array>

#include "serialization/record_reader.h"

namespace kivo::settings {

serialization::JsonResult<UseThinStrokes> read_use_thin_strokes(serialization::JsonReader& reader) {
  static constexpr std::array<serialization::VariantInfo, 4> variants = {
      {{"Never"}, {"OnLowDpiDisplays"}, {"OnHighDpiDisplays"}, {"Always"}}};
  auto index = serialization::read_tagged(reader, variants,
                                          [](std::size_t, serialization::JsonReader&) { return serialization::JsonResult<void>{}; });
  if (!index) return std::unexpected(index.error());
  return static_cast<UseThinStrokes>(*index);
}

}  // namespace kivo::settings
