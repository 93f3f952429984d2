/*
 * Checks that a text is measured correctly, as a whole and in slices: its characters, bytes, rows
 * and longest row. A text is kept as a string described by chunks, each a line break or a run of
 * characters of equal byte width, and its summary must agree with those chunks. A slice shares the
 * string of the text it came from, so the tests compare it with a fresh text made from the same
 * characters.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "editor/view/model/buffer/text.h"

namespace {

using kivo::editor::buffer::BufferText;
using kivo::editor::buffer::Point;
using kivo::editor::buffer::TextChunk;
using kivo::editor::buffer::TextSummary;

TEST(BufferText, ChunksEndAtLineBreaksAndWidthChanges) {
  const auto N = TextChunk::newline();
  const auto C = [](std::uint8_t w, std::uint64_t n) { return TextChunk::chars(w, n); };
  struct Case {
    std::string text;
    std::vector<TextChunk> chunks;
    TextSummary summary;
  };
  // A summary lists characters, bytes, the end point, the first row's length and the rightmost
  // point. For "ab\ncde\nf" that is 8 characters and 8 bytes, an end at row 2, column 1, a first
  // row of 2, and the longest row, row 1, ending at column 3.
  const Case cases[] = {
      {"", {}, {}},
      {"\n\n", {N, N}, {2, 2, {2, 0}, 0, {0, 0}}},
      {"ab\ncd", {C(1, 2), N, C(1, 2)}, {5, 5, {1, 2}, 2, {0, 2}}},
      {"a\u00e9", {C(1, 1), C(2, 1)}, {2, 3, {0, 2}, 2, {0, 2}}},
      {"\u4e16\u4e16\u4e16\u4e16\u4e16\u4e16\u4e16\u4e16\u4e16\u4e16\U0001F600", {C(3, 10), C(4, 1)},
       {11, 34, {0, 11}, 11, {0, 11}}},
      {"ab\ncde\nf", {C(1, 2), N, C(1, 3), N, C(1, 1)}, {8, 8, {2, 1}, 2, {1, 3}}},
      {"abc\ndef", {C(1, 3), N, C(1, 3)}, {7, 7, {1, 3}, 3, {0, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const BufferText text = BufferText::from_string(c.text);
    EXPECT_EQ(text.chunks().items(), c.chunks);
    EXPECT_EQ(text.chunks().summary(), c.summary);
    EXPECT_EQ(text.summary(), c.summary);
    EXPECT_EQ(text.len(), c.summary.chars);
    EXPECT_EQ(text.bytes(), c.text);
  }
  // Length alone does not end a chunk: a run of equal width stays one chunk with a large count.
  EXPECT_EQ(BufferText::from_string(std::string(100000, 'x')).chunks().items(),
            std::vector<TextChunk>{C(1, 100000)});
}

TEST(BufferText, InvalidUtf8IsReplacedSoOffsetsStayOnCharacters) {
  // The literal is split because b is a hex digit and would be read as part of the escape. The
  // stray byte gives one replacement character and the cut-off sequence gives one for each of its
  // two bytes, so five characters in all.
  const BufferText text = BufferText::from_string("a\xff" "b\xe4\xb8");
  EXPECT_EQ(text.bytes(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(text.len(), 5u);
}

TEST(BufferText, QueriesOverRangesOfTheString) {
  // Rows "héllo" / "世界x" / "" (the text ends with a line break).
  const BufferText whole = BufferText::from_string("h\u00e9llo\n\u4e16\u754cx\n");
  EXPECT_EQ(whole.byte_offset_for_char(2), 3u);
  EXPECT_EQ(whole.byte_offset_for_char(7), 10u);
  // A character offset past the end is clamped to the size in bytes, not refused.
  EXPECT_EQ(whole.byte_offset_for_char(99), whole.bytes().size());
  EXPECT_EQ(whole.char_offset_for_byte(2), 1u) << "a byte inside a character maps to it";
  EXPECT_EQ(whole.char_offset_for_byte(10), 7u);
  EXPECT_EQ(whole.point_for_offset(8), (Point{1, 2}));
  EXPECT_EQ(whole.point_for_offset(10), (Point{2, 0}));
  EXPECT_EQ(whole.line_len(0), 5u);
  EXPECT_EQ(whole.line_len(1), 3u);
  EXPECT_EQ(whole.line_len(2), 0u);

  // A range starting mid-row of the first row and ending mid-row of the second.
  const BufferText middle = whole.slice(2, 8);
  // Rows and columns are counted from the slice's own start: its row 0 is only the "llo" left of
  // the first row, with length 3.
  EXPECT_EQ(middle.bytes(), "llo\n\u4e16\u754c");
  EXPECT_EQ(middle.line_len(0), 3u);
  EXPECT_EQ(middle.line_len(1), 2u);
  EXPECT_EQ(middle.point_for_offset(1), (Point{0, 1}));
  EXPECT_EQ(middle.point_for_offset(6), (Point{1, 2}));
  EXPECT_EQ(middle.char_offset_for_byte(0), 0u);
  EXPECT_EQ(middle.summary(), (TextSummary{6, 10, {1, 2}, 3, {0, 3}}));
  // A range starting just after a line break starts at row 0, column 0.
  EXPECT_EQ(whole.slice(6, 9).point_for_offset(0), (Point{0, 0}));
  EXPECT_EQ(whole.slice(6, 9).point_for_offset(2), (Point{0, 2}));
  EXPECT_EQ(whole.slice(3, 3).summary(), TextSummary{});
}

// A slice's summary and bytes are those of the same characters made into a text of their own.
TEST(BufferText, SlicesMeasureAsTheirOwnText) {
  static const char* const kPieces[] = {"a", "bc", "\n", "\u00e9", "\u4e16", "\U0001F600", "\n\n", "xyz"};
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> chars;
    std::string text;
    const int pieces = static_cast<int>(random() % 40);
    for (int i = 0; i < pieces; ++i) {
      std::string_view piece = kPieces[random() % std::size(kPieces)];
      // Pieces are taken apart into characters, since slice bounds count characters and the
      // expected text is joined from them.
      while (!piece.empty()) {
        const std::size_t n = kivo::editor::buffer::utf8_width(static_cast<unsigned char>(piece[0]));
        chars.emplace_back(piece.substr(0, n));
        text.append(piece.substr(0, n));
        piece.remove_prefix(n);
      }
    }
    const BufferText whole = BufferText::from_string(text);
    ASSERT_EQ(whole.summary(), whole.chunks().summary());
    for (int k = 0; k < 20; ++k) {
      std::uint64_t start = random() % (chars.size() + 1);
      std::uint64_t end = random() % (chars.size() + 1);
      // The bounds are drawn independently, so they may need swapping. Equal bounds give an empty
      // slice, which must measure as an empty text.
      if (start > end) std::swap(start, end);
      std::string expected;
      for (std::uint64_t i = start; i < end; ++i) expected += chars[i];
      const BufferText slice = whole.slice(start, end);
      SCOPED_TRACE(text + " [" + std::to_string(start) + ", " + std::to_string(end) + ")");
      EXPECT_EQ(slice.bytes(), expected);
      EXPECT_EQ(slice.summary(), BufferText::from_string(expected).chunks().summary());
      // Slicing a slice measures from the shared string as well.
      const std::uint64_t middle = start + (end - start) / 2;
      // The inner bounds are offsets in the shared string, not in the slice. Cutting 4..8 out of a
      // slice 2..8 takes the same characters as cutting 4..8 out of the whole.
      EXPECT_EQ(slice.slice(middle, end).bytes(), whole.slice(middle, end).bytes());
      EXPECT_EQ(slice.slice(middle, end).summary(), whole.slice(middle, end).summary());
      // The comparison text starts at the slice's first character, so its bounds are shifted down
      // by start.
      EXPECT_EQ(slice.slice(start, middle).summary(), BufferText::from_string(expected).slice(0, middle - start).summary());
    }
  }
}

TEST(BufferText, RightmostPointTies) {
  struct Case {
    std::string text;
    Point rightmost;
  };
  // Only equally long rows need a rule: a middle row wins over the first and last, and the first
  // over the last. Otherwise the longest row wins, as in the last case.
  const Case cases[] = {
      {"aaaaa\nbbbbb\nccccc", {1, 5}},  // The middle rows win a tie.
      {"aaaaa\nbbb\nccccc", {0, 5}},    // The first row beats the last.
      {"abcd", {0, 4}},
      {"ab\nabcdef\nabc\nab", {1, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(BufferText::from_string(c.text).rightmost_point(), c.rightmost);
  }
}

}  // namespace
