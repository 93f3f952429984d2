/*
 * Turns "#" text into an opaque colour and back. Parsing checks the prefix, then the length, then
 * the digits, so the first failing check decides the error. The short form is widened to six
 * digits first, and both forms then share one loop over three byte pairs.
 */
#include "ui/color/hex_color.h"

#include <optional>

#include <fmt/format.h>

namespace kivo_core::ui::color {
namespace {

std::optional<std::uint8_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// Two characters as one byte. A leading plus sign before a single digit is read as that digit,
// as the integer parser of the stored format has always accepted it.
std::optional<std::uint8_t> hex_pair(char high, char low) {
  // The low character must be a digit even after a plus sign: "+f" gives 15, while "f+" and "++"
  // fail.
  auto l = hex_digit(low);
  if (!l) return std::nullopt;
  if (high == '+') return *l;
  auto h = hex_digit(high);
  if (!h) return std::nullopt;
  return static_cast<std::uint8_t>(*h * 16 + *l);
}

}  // namespace

std::string_view display_text(HexColorError error) {
  switch (error) {
    case HexColorError::MissingHash: return "Expected hex color string starting with #.";
    case HexColorError::WrongLength:
      return "Expected hex color string starting with # followed by 3 or 6 characters.";
    case HexColorError::InvalidHex: return "Invalid hex color string";
  }
  return "";
}

std::expected<Color, HexColorError> parse_hex_color(std::string_view text) {
  if (text.empty() || text.front() != '#') return std::unexpected(HexColorError::MissingHash);
  std::string digits;
  if (text.size() == 4) {
    // Each character is doubled, so "a" becomes "aa" (170). A plus sign is doubled too and then
    // fails as "++", so it passes only in the long form.
    for (char c : text.substr(1)) digits.append(2, c);
  } else if (text.size() == 7) {
    digits = text.substr(1);
  } else {
    return std::unexpected(HexColorError::WrongLength);
  }
  std::uint8_t channels[3];
  for (int i = 0; i < 3; ++i) {
    auto value = hex_pair(digits[2 * i], digits[2 * i + 1]);
    if (!value) return std::unexpected(HexColorError::InvalidHex);
    channels[i] = *value;
  }
  return Color{channels[0], channels[1], channels[2], 255};
}

std::string format_hex_color(Color color) {
  // Padding to two digits (5 gives "05") keeps the text at seven characters, a length the parser
  // accepts.
  return fmt::format("#{:02x}{:02x}{:02x}", color.r, color.g, color.b);
}

}  // namespace kivo_core::ui::color
