/*
 * Checks where a selection's word edges fall and how one-line text turns between offsets, points
 * and bytes. Offsets count characters throughout, which is why many inputs hold two-byte letters.
 * A boundary is found by scanning a character cursor under a policy that decides which characters
 * end a word, and the last test ties that policy's default to the separator table.
 */
#include "text_layout/word_boundary.h"

#include <gtest/gtest.h>

#include "text_layout/word_separator.h"

namespace kivoui::text_layout {
namespace {

TEST(WordBoundary, DoubleClickSpansFromOneScanEachWay) {
  struct Case {
    const char* text;
    std::size_t at;
    WordBoundaryPolicy policy;
    // The end is exclusive: bar in "foo bar" is 4 to 7.
    std::size_t start, end;
  };
  const Case cases[] = {
      {"foo bar", 5, {}, 4, 7},           // on the a of bar: bar
      {"foo bar", 3, {}, 0, 7},           // on the space: both words
      {"snake_case x", 2, {}, 0, 10},     // the underscore belongs to words
      {"a.b", 0, {}, 0, 1},               // punctuation ends the word
      {"a.b", 0, WordBoundaryPolicy::white_space_only(), 0, 3},
      {"a-b c", 0, WordBoundaryPolicy::white_space_or({U'-'}), 0, 1},
      {"héllo wörld", 8, {}, 6, 11},      // offsets count characters, not bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(word_boundary(c.text, c.at, true, c.policy), c.start) << c.text << " @" << c.at;
    EXPECT_EQ(word_boundary(c.text, c.at, false, c.policy), c.end) << c.text << " @" << c.at;
  }
}

TEST(WordBoundary, AScanAtTheEndAnswersOnceThenNothing) {
  auto cursor = one_line_text::chars_at("abc", 3);
  ASSERT_TRUE(cursor);
  // Both calls share one cursor, because the first must leave it in a state where the second finds
  // nothing.
  EXPECT_EQ(word_boundary_scan(*cursor), (TextPoint{0, 3}));
  EXPECT_EQ(word_boundary_scan(*cursor), std::nullopt);
}

TEST(OneLineText, BoundsAndByteConversions) {
  // The text has 5 characters in 6 bytes, so 6 is refused although it is a valid byte offset; 5,
  // the end position, is accepted.
  EXPECT_EQ(one_line_text::chars_at("héllo", 6).error(), "Offset 6 out of bounds; char length is 5");
  auto at_end = one_line_text::chars_at("héllo", 5);
  ASSERT_TRUE(at_end);
  EXPECT_EQ(at_end->peek(), std::nullopt);
  // A reversed cursor at 2 looks at the character before that offset, index 1.
  EXPECT_EQ(one_line_text::reversed_chars_at("héllo", 2)->peek(), U'é');
  EXPECT_EQ(one_line_text::point_to_offset("abc", {1, 0}).error(), "Row 1 out of bounds; str only has 1 row");
  EXPECT_EQ(one_line_text::point_to_offset("abc", {0, 4}).error(), "Column 4 out of bounds; char length is 3");
  EXPECT_EQ(one_line_text::point_to_offset("abc", {0, 3}).value(), 3u);
  // The é takes bytes 1 and 2, so byte 3 starts character 2. Byte 6 is the end and maps to 5,
  // while 7 lies past it.
  EXPECT_EQ(one_line_text::char_index_of_byte("héllo", 3), 2u);
  EXPECT_EQ(one_line_text::char_index_of_byte("héllo", 2), std::nullopt);  // inside the é
  EXPECT_EQ(one_line_text::char_index_of_byte("héllo", 6), 5u);
  EXPECT_EQ(one_line_text::char_index_of_byte("héllo", 7), std::nullopt);
}

// The editors' word motions and text selection read the same table.
TEST(WordSeparator, IsTheStandardPolicyOfSelection) {
  const WordBoundaryPolicy standard;
  for (char32_t c = 0; c < 0x3100; ++c) ASSERT_EQ(is_word_separator(c), standard.ends_word(c)) << std::hex << static_cast<std::uint32_t>(c);
  for (char32_t c : {U'\u3000', U'\u00a0', U' ', U'«', U'»', U'!', U'~', U'`'}) EXPECT_TRUE(is_word_separator(c)) << static_cast<std::uint32_t>(c);
  for (char32_t c : {U'_', U'a', U'7', U'\u2014', U'\x7f'}) EXPECT_FALSE(is_word_separator(c)) << static_cast<std::uint32_t>(c);
}

}  // namespace
}  // namespace kivoui::text_layout
