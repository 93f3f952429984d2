/*
 * Checks how folded text ranges turn buffer text into display text. The fixed tests fold short
 * ASCII buffers and compare rows and converted points with literals; the last one drives random
 * folds, unfolds and edits against a model built on plain strings. In each, a Buffer holds the
 * text and a FoldMap is built from it, and the two are separate objects. After an edit the map
 * must be handed the buffer's changes through apply_edits before it is read again.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "editor/view/model/display_map/fold_map.h"

namespace {

using namespace kivo::editor::display_map;
using kivo::editor::buffer::ReplicaId;

// Renders the display rows up to and including the last one. Characters are narrowed to one byte,
// so this fits only buffers of ASCII text.
std::string shown(const FoldMap& folds, const Buffer& buffer) {
  std::string out;
  for (std::uint32_t row = 0; row <= folds.max_point().row; ++row) {
    if (row > 0) out += "\n";
    for (char32_t c : folds.row_chars(buffer, row)) out += c == kFoldPlaceholder ? std::string("~") : std::string(1, static_cast<char>(c));
  }
  return out;
}

// Rows from `start` up to `end` read in one walk, and the same rows read one call each.
std::pair<std::vector<std::u32string>, std::vector<std::u32string>> rows_both_ways(const FoldMap& folds, const Buffer& buffer,
                                                                                    std::uint32_t start, std::uint32_t end) {
  std::vector<std::u32string> walked, one_by_one;
  // The row views are copied into owned strings, so the comparison does not depend on how long a
  // view stays valid.
  folds.for_each_row(buffer, start, end, [&](std::u32string_view row) { walked.emplace_back(row); });
  for (std::uint32_t row = start; row < end; ++row) one_by_one.push_back(folds.row_chars(buffer, row));
  return {walked, one_by_one};
}

void type(Buffer& buffer, FoldMap& folds, std::uint64_t at, std::string_view text) {
  // The version is taken before the edit, so that changes_since gives exactly this edit to pass on
  // to the folds.
  const auto version = buffer.version();
  buffer.start_edits_batch(false, 0, 0);
  ASSERT_TRUE(buffer.edit(CharRange{at, at}, text));
  buffer.end_batch();
  std::vector<BufferEdit> edits;
  for (const auto& change : buffer.changes_since(version)) edits.push_back({change.old_range, change.new_range});
  ASSERT_TRUE(folds.apply_edits(buffer, edits));
}

TEST(EditorFoldMap, OneFoldAndTypingAtItsEdges) {
  Buffer buffer(ReplicaId("r"), "abcdefg");
  FoldMap folds(buffer);
  // Columns 2 up to but not including 5 hide "cde". The fold takes one display column, so display
  // column 3 is buffer column 5.
  const PointRange range{{0, 2}, {0, 5}};
  ASSERT_TRUE(folds.fold(buffer, std::span(&range, 1)));
  EXPECT_EQ(shown(folds, buffer), "ab~fg");
  EXPECT_EQ(folds.max_point(), (DisplayPoint{0, 5}));
  EXPECT_EQ(folds.to_display_offset(buffer, {0, 3}).value(), 3u);
  EXPECT_EQ(folds.to_buffer_point({0, 3}), (Point{0, 5}));
  // Buffer column 3 is hidden, so the bias picks a side of the placeholder: column 2 before it or
  // 3 after it.
  EXPECT_EQ(folds.to_fold_point({0, 3}, Bias::Left), (DisplayPoint{0, 2}));
  EXPECT_EQ(folds.to_fold_point({0, 3}, Bias::Right), (DisplayPoint{0, 3}));

  // Text typed at either edge stays outside: the fold moves from 2..5 to 3..6 here, and the Y
  // typed at 6 leaves it there.
  type(buffer, folds, 2, "X");
  EXPECT_EQ(shown(folds, buffer), "abX~fg");
  type(buffer, folds, 6, "Y");
  EXPECT_EQ(shown(folds, buffer), "abX~Yfg");
  EXPECT_EQ(buffer.text_in_range(3, 6), "cde");
  // Typing inside the fold stays hidden.
  type(buffer, folds, 4, "Z");
  EXPECT_EQ(shown(folds, buffer), "abX~Yfg");

  // Unfolding a range that only touches the fold's edge removes it.
  const PointRange edge{{0, 1}, {0, 3}};
  // The Z widened the fold to 3..7, so this range, ending at 3, shares only its boundary.
  ASSERT_TRUE(folds.unfold(buffer, std::span(&edge, 1)));
  EXPECT_EQ(shown(folds, buffer), "abXcZdeYfg");
  EXPECT_TRUE(folds.folds().empty());
}

TEST(EditorFoldMap, MergedEmptyAndMultiRowFolds) {
  struct Case {
    std::vector<PointRange> ranges;
    const char* shown;
  };
  // Ranges that touch at 5 or overlap from 4 to 6 give a single placeholder, and an empty range
  // gives none.
  const std::vector<Case> cases{
      {{{{0, 2}, {0, 5}}, {{0, 5}, {0, 8}}}, "ab~ij"},
      {{{{0, 2}, {0, 6}}, {{0, 4}, {0, 8}}}, "ab~ij"},
      {{{{0, 3}, {0, 3}}}, "abcdefghij"},
  };
  for (const Case& c : cases) {
    Buffer buffer(ReplicaId("r"), "abcdefghij");
    FoldMap folds(buffer);
    ASSERT_TRUE(folds.fold(buffer, c.ranges));
    EXPECT_EQ(shown(folds, buffer), c.shown);
  }
  Buffer rows(ReplicaId("r"), "one\ntwo\nthree\nfour");
  FoldMap folds(rows);
  // The fold runs from the end of "one" to the end of "three", so buffer row 3 becomes display row
  // 1.
  const PointRange range{{0, 3}, {2, 5}};
  ASSERT_TRUE(folds.fold(rows, std::span(&range, 1)));
  EXPECT_EQ(shown(folds, rows), "one~\nfour");
  EXPECT_TRUE(folds.is_line_folded(0));
  EXPECT_FALSE(folds.is_line_folded(1));
  EXPECT_EQ(folds.to_buffer_point({1, 2}), (Point{3, 2}));
  EXPECT_EQ(folds.to_fold_point({3, 2}, Bias::Left), (DisplayPoint{1, 2}));
}

TEST(EditorFoldMap, DisplayOffsetsAndRange) {
  Buffer buffer(ReplicaId("r"), "ab\ncd");
  FoldMap folds(buffer);
  // The line feed counts as one: 2 + 1 + 2 = 5. A row past the end gives no offset.
  EXPECT_EQ(folds.to_display_offset(buffer, {1, 2}).value(), 5u);
  EXPECT_FALSE(folds.to_display_offset(buffer, {5, 1}));
  EXPECT_FALSE(folds.is_line_folded(0));
}

TEST(EditorFoldMap, RandomFoldsAndEditsMatchAPlainModel) {
  std::mt19937 random(17);
  for (int run = 0; run < 20; ++run) {
    Buffer buffer(ReplicaId("r"), "ab\ncdef\ngh\nijklmn\nop");
    FoldMap folds(buffer);
    for (int step = 0; step < 60; ++step) {
      const std::uint64_t len = buffer.len();
      const std::uint64_t a = random() % (len + 1);
      // The range spans at most four characters, is cut off at the end of the text and may be
      // empty.
      const std::uint64_t b = std::min<std::uint64_t>(len, a + random() % 5);
      switch (random() % 4) {
        case 0: {
          const PointRange range{buffer.point_for_offset(a).value(), buffer.point_for_offset(b).value()};
          ASSERT_TRUE(folds.fold(buffer, std::span(&range, 1)));
          break;
        }
        case 1: {
          const PointRange range{buffer.point_for_offset(a).value(), buffer.point_for_offset(b).value()};
          ASSERT_TRUE(folds.unfold(buffer, std::span(&range, 1)));
          break;
        }
        // Draws 2 and 3 both land here, so about half the steps edit, replacing the range with up
        // to two characters.
        default: {
          const auto version = buffer.version();
          buffer.start_edits_batch(false, 0, 0);
          ASSERT_TRUE(buffer.edit(CharRange{a, b}, std::string(random() % 3, random() % 2 ? 'x' : '\n')));
          buffer.end_batch();
          std::vector<BufferEdit> edits;
          for (const auto& change : buffer.changes_since(version)) edits.push_back({change.old_range, change.new_range});
          ASSERT_TRUE(folds.apply_edits(buffer, edits));
        }
      }
      // The plain model: every fold's current range, merged where they overlap or touch, as one "~".
      std::vector<CharRange> hidden;
      for (const Fold& fold : folds.folds()) {
        const std::uint64_t start = buffer.offset_for_anchor(fold.start).value();
        // An edit can delete all the text under a fold; such a fold is skipped, as it shows no
        // placeholder.
        const std::uint64_t end = std::max(start, buffer.offset_for_anchor(fold.end).value());
        if (end > start) hidden.push_back({start, end});
      }
      // The merge below compares only with the last merged range, so it needs the ranges ordered
      // by start.
      std::sort(hidden.begin(), hidden.end(), [](const CharRange& x, const CharRange& y) { return x.start < y.start; });
      std::vector<CharRange> merged;
      for (const CharRange& range : hidden) {
        if (!merged.empty() && range.start <= merged.back().end) {
          merged.back().end = std::max(merged.back().end, range.end);
        } else {
          merged.push_back(range);
        }
      }
      const std::string text = buffer.text();
      std::string expected;
      std::uint64_t at = 0;
      for (const CharRange& range : merged) {
        // Character offsets serve as byte offsets here because the text is pure ASCII.
        expected += text.substr(at, range.start - at) + "~";
        at = range.end;
      }
      expected += text.substr(at);
      ASSERT_EQ(shown(folds, buffer), expected) << "run " << run << " step " << step;
      // Reading a run of rows in one walk gives each row as reading it alone does, past the end too.
      const std::uint32_t rows = folds.max_point().row + 1;
      const std::uint32_t from = static_cast<std::uint32_t>(random() % rows);
      // The end lies between from + 1 and rows + 1: with 4 rows and from 3 it is 4 or 5, and 5
      // asks for a row past the end.
      const auto [walked, one_by_one] = rows_both_ways(folds, buffer, from, from + 1 + random() % (rows - from + 1));
      ASSERT_EQ(walked, one_by_one) << "run " << run << " step " << step;
      // Hidden text still counts on the buffer side of the transforms, so their total must equal
      // the buffer's length whatever is folded.
      EXPECT_EQ(folds.transforms().summary().buffer.chars, buffer.len());
    }
  }
}

}  // namespace
