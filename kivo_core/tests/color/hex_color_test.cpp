/*
 * Runs tables of accepted and refused texts through parse_hex_color, then writes colors back with
 * format_hex_color. Parsing gives either a Color with alpha 255 or a HexColorError, whose display
 * text is checked as well.
 */
#include <gtest/gtest.h>

#include "ui/color/hex_color.h"

namespace kivo_core::ui::color {
namespace {

TEST(HexColor, ParsesThreeAndSixDigitForms) {
  struct Case {
    const char* text;
    Color expected;
  } cases[] = {
      {"#FFF", Color::white()},
      {"#ffffff", Color::white()},
      {"#0a0B0c", {10, 11, 12, 255}},
      {"#abc", {0xaa, 0xbb, 0xcc, 255}},
      {"#+f0000", {15, 0, 0, 255}},  // a plus sign before one digit reads as that digit
  };
  for (const auto& c : cases) {
    auto parsed = parse_hex_color(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

// Length counts bytes, not characters: é takes two, so "#aébcd" has six bytes after the # and
// fails as InvalidHex rather than WrongLength. In "#f+f000" the plus stands second in its pair
// "f+", where it is refused.
TEST(HexColor, Errors) {
  struct Case {
    std::string text;
    HexColorError expected;
  } cases[] = {
      {"", HexColorError::MissingHash},        {"abc", HexColorError::MissingHash},
      {"#", HexColorError::WrongLength},       {"#abcd", HexColorError::WrongLength},
      {"#aabbccdd", HexColorError::WrongLength}, {"#ggg", HexColorError::InvalidHex},
      {"#12345z", HexColorError::InvalidHex},  {"#a\xc3\xa9" "bcd", HexColorError::InvalidHex},
      {"#f+f000", HexColorError::InvalidHex},  {"#-f0000", HexColorError::InvalidHex},
  };
  for (const auto& c : cases) {
    auto parsed = parse_hex_color(c.text);
    ASSERT_FALSE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed.error(), c.expected) << c.text;
  }
  EXPECT_EQ(display_text(HexColorError::MissingHash), "Expected hex color string starting with #.");
  EXPECT_EQ(display_text(HexColorError::WrongLength),
            "Expected hex color string starting with # followed by 3 or 6 characters.");
  EXPECT_EQ(display_text(HexColorError::InvalidHex), "Invalid hex color string");
}

TEST(HexColor, FormatDropsAlphaAndRoundTrips) {
  EXPECT_EQ(format_hex_color(Color::white()), "#ffffff");
  // Alpha 128 has no place in the six digits, so reading the text back gives 255.
  EXPECT_EQ(format_hex_color({1, 2, 3, 128}), "#010203");
  EXPECT_EQ(*parse_hex_color("#010203"), (Color{1, 2, 3, 255}));
}

}  // namespace
}  // namespace kivo_core::ui::color
