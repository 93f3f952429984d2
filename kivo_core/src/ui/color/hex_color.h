// Colours as text: "#" and three or six hexadecimal digits, either case ("#abc" is "#aabbcc").
//
// Parsed colours are opaque; the text carries no alpha, and formatting drops it.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "ui/color/color.h"

namespace kivo_core::ui::color {

enum class HexColorError { MissingHash, WrongLength, InvalidHex };

std::string_view display_text(HexColorError error);

std::expected<Color, HexColorError> parse_hex_color(std::string_view text);

// "#rrggbb" in lower case.
std::string format_hex_color(Color color);

}  // namespace kivo_core::ui::color
