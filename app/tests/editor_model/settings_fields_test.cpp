/*
 * Checks how text typed into settings fields becomes a stored number. The font size, padding and
 * percentage parsers return an empty optional for text they refuse, while the grid size and scroll
 * multiplier commits clamp numbers that are out of range and also say what to write back into the
 * field. Most tests run a table of inputs and print the failing text.
 */
#include "editor/settings_fields.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kivo::editor::settings_fields {
namespace {

TEST(SettingsFields, FontSizesAreWholeNumbersFromOneTo120) {
  struct Case {
    std::string_view text;
    std::optional<float> stored;
  };
  // A leading plus and leading zeros are accepted, so "0014" gives 14, but spaces and a second
  // sign are not. The last row has too many digits for 64 bits and must be refused rather than
  // wrap into the range.
  const Case cases[] = {{"14", 14.0f}, {"+14", 14.0f}, {"0014", 14.0f}, {"1", 1.0f},  {"120", 120.0f},
                        {"14 ", {}},   {" 14", {}},    {"-14", {}},     {"1.5", {}},  {"0", {}},
                        {"121", {}},   {"", {}},       {"+", {}},       {"-", {}},    {"++1", {}},
                        {"99999999999999999999999", {}}};
  for (const Case& c : cases) EXPECT_EQ(font_size_to_commit(c.text), c.stored) << '"' << c.text << '"';
}

TEST(SettingsFields, DecimalsRefuseInfinityNotANumberAndLooseText) {
  struct Case {
    std::string_view text;
    std::optional<float> value;
  };
  // Digits may be absent on one side of the point but not on both, and an exponent needs digits of
  // its own. 1e60 is refused because it lies beyond the largest float, about 3.4e38.
  const Case cases[] = {{"5", 5.0f},     {"5.", 5.0f},    {".5", 0.5f},  {"-3", -3.0f},  {"+2.5", 2.5f},
                        {"1e1", 10.0f},  {"1E+1", 10.0f}, {"25e-1", 2.5f}, {".", {}},     {"", {}},
                        {"+-1", {}},     {" 1", {}},      {"1 ", {}},    {"1e", {}},     {"inf", {}},
                        {"-Infinity", {}}, {"nan", {}},   {"NaN", {}},   {"1e60", {}},   {"0x10", {}},
                        {"1,5", {}}};
  for (const Case& c : cases) EXPECT_EQ(parse_decimal(c.text), c.value) << '"' << c.text << '"';
}

TEST(SettingsFields, AltScreenPaddingStoresNumbersNotBelowZero) {
  EXPECT_EQ(alt_screen_padding_to_store("12"), 12.0f);
  EXPECT_EQ(alt_screen_padding_to_store("0"), 0.0f);
  EXPECT_EQ(alt_screen_padding_to_store("-3"), std::nullopt);
  // Negative zero compares equal to 0.0f, so the check formats the result to catch a sign that was
  // kept.
  EXPECT_EQ(format_decimal(*alt_screen_padding_to_store("-0")), "0");
  EXPECT_EQ(alt_screen_padding_to_store("inf"), std::nullopt);
  EXPECT_EQ(format_decimal(12.0f), "12");
  EXPECT_EQ(format_decimal(8.5f), "8.5");
  EXPECT_EQ(format_decimal(0.1f), "0.1");
}

TEST(SettingsFields, GridSizeIsClampedAndWrittenBack) {
  EXPECT_FALSE(is_valid_grid_size("50"));
  EXPECT_TRUE(is_valid_grid_size("100"));
  EXPECT_TRUE(is_valid_grid_size("10000000"));
  EXPECT_FALSE(is_valid_grid_size("10000001"));

  struct Case {
    std::string_view text;
    std::optional<std::string> field;
    std::optional<std::uint64_t> store;
  };
  const std::uint64_t stored = 10'000;
  // An empty field means the typed text can stand, and an empty store means there is nothing to
  // save. "50" is raised to 100 in both, "abc" puts the stored 10000 back without saving, and
  // "10000" already matches the stored value, so both are empty.
  const Case cases[] = {{"50", "100", 100},          {"99999999", "10000000", 10'000'000},
                        {"abc", "10000", {}},         {"", "10000", {}},
                        {"+", "10000", {}},           {"-", "10000", {}},
                        {"5000", {}, 5000},           {"10000", {}, {}},
                        {"+20000", {}, 20000}};
  for (const Case& c : cases) {
    const ClampedCommit<std::uint64_t> commit = commit_grid_size(c.text, stored);
    EXPECT_EQ(commit.field_text, c.field) << c.text;
    EXPECT_EQ(commit.store, c.store) << c.text;
  }
}

TEST(SettingsFields, ScrollMultiplierIsClampedAndNeverStoresNotANumber) {
  EXPECT_FALSE(is_valid_scroll_multiplier("0.5"));
  EXPECT_TRUE(is_valid_scroll_multiplier("3.5"));
  EXPECT_FALSE(is_valid_scroll_multiplier("nan"));

  struct Case {
    std::string_view text;
    std::optional<std::string> field;
    std::optional<float> store;
  };
  const float stored = 3.0f;
  // Infinity is treated like unreadable text and restores the stored 3, whereas 25 is clamped to
  // 20.
  const Case cases[] = {{"0.5", "1", 1.0f}, {"25", "20", 20.0f}, {"3.5", {}, 3.5f}, {"3", {}, {}},
                        {"x", "3", {}},     {"nan", "3", {}},    {"inf", "3", {}},  {"-inf", "3", {}}};
  for (const Case& c : cases) {
    const ClampedCommit<float> commit = commit_scroll_multiplier(c.text, stored);
    EXPECT_EQ(commit.field_text, c.field) << c.text;
    EXPECT_EQ(commit.store, c.store) << c.text;
    if (commit.store) {
      EXPECT_TRUE(std::isfinite(*commit.store));
    }
  }
}

TEST(SettingsFields, PercentagesMustFitAByteInsteadOfWrapping) {
  EXPECT_EQ(percentage_to_commit("50"), 50);
  EXPECT_EQ(percentage_to_commit("255"), 255);
  EXPECT_EQ(percentage_to_commit("0"), 0);
  // Cut down to a byte, 300 would become 44 and 256 would become 0.
  EXPECT_EQ(percentage_to_commit("300"), std::nullopt);
  EXPECT_EQ(percentage_to_commit("256"), std::nullopt);
  EXPECT_EQ(percentage_to_commit("-1"), std::nullopt);
  EXPECT_EQ(parse_unsigned("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(parse_unsigned("18446744073709551616"), std::nullopt);
}

}  // namespace
}  // namespace kivo::editor::settings_fields
