// The value of the thin-strokes setting: when glyphs are drawn with thinner strokes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "serialization/json_reader.h"

namespace kivo::settings {

enum class UseThinStrokes : std::uint8_t { Never = 0, OnLowDpiDisplays = 1, OnHighDpiDisplays = 2, Always = 3 };
constexpr std::array<std::string_view, 4> variant_names(UseThinStrokes) {
  return {"Never", "OnLowDpiDisplays", "OnHighDpiDisplays", "Always"};
}

// The variant name as a string, or an object {"Name": null}.
serialization::JsonResult<UseThinStrokes> read_use_thin_strokes(serialization::JsonReader& reader);

}  // namespace kivo::settings
