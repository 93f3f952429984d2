/*
 * Checks lookups that start from a point in the grid: the matching bracket, word edges, the point
 * a number of bytes further on, the text between two points, and smart selection. Each test prints
 * known text and compares cells worked out by hand, with wraps, wide characters, a filter or flat
 * scrollback in the way.
 */
#include "grid_fixture.h"
#include "semantic_selection/semantic_selection.h"

namespace kivo::terminal::model::grid::testing {
namespace {

TEST(GridNavigation, MatchingBracketCountsNesting) {
  GridHandler g = make_grid(3, 12);
  print(g, "f(a(b)c)\n[x");
  EXPECT_EQ(g.matching_bracket(Point{0, 1}), (Point{0, 7}));
  EXPECT_EQ(g.matching_bracket(Point{0, 5}), (Point{0, 3}));
  EXPECT_EQ(g.matching_bracket(Point{0, 0}), std::nullopt);
  EXPECT_EQ(g.matching_bracket(Point{1, 0}), std::nullopt);  // never closed
  EXPECT_EQ(g.matching_bracket(Point{9, 0}), std::nullopt);
}

TEST(GridNavigation, WordsEndAtWhitespaceAcrossRowsAndGiveUpAfterTheStepLimit) {
  GridHandler g = make_grid(20, 10);
  print(g, "foo barbazqux end");  // "barbazqux" wraps from row 0 into row 1
  EXPECT_EQ(g.word_start(Point{1, 1}), (Point{0, 4}));
  EXPECT_EQ(g.word_end(Point{0, 5}), (Point{1, 2}));
  EXPECT_EQ(g.word_end(Point{0, 3}), (Point{0, 3}));  // on whitespace
  // A row outside the 20-row grid gives no answer, unlike whitespace, which answers with the point
  // itself.
  EXPECT_FALSE(g.word_end(Point{40, 0}).has_value());

  GridHandler big = make_grid(20, 100);
  print(big, std::string(1500, 'x'));
  // The word fills 15 rows of 100 cells, but the walk ends at the 1000th cell, row 9 column 99,
  // and reports that cell instead of failing.
  EXPECT_EQ(big.word_end(Point{0, 0}), (Point{9, 99}));
}

TEST(GridNavigation, PointsAreDisplayedPointsWhileFiltered) {
  GridHandler g = make_grid(5, 10);
  print(g, "one\n(two)\nthree");
  g.set_filter(std::make_shared<re2::RE2>("two"), 0, false);
  ASSERT_EQ(g.displayed_to_absolute_row(0), 1u);
  // The opening bracket is given by its displayed row 0, while the answer carries the absolute row
  // 1.
  EXPECT_EQ(g.matching_bracket(Point{0, 0}), (Point{1, 4}));
  EXPECT_EQ(g.word_end(Point{0, 1}), (Point{0, 4}));  // answered as a displayed point
}

TEST(GridNavigation, BytesAndBaseText) {
  GridHandler g = make_grid(3, 10);
  print(g, "\u00e9\u4e2dx");
  // é takes 2 bytes and one column, 中 takes 3 bytes and two columns, so 5 bytes end at column 3.
  // Three bytes end inside 中, and the point moves past it.
  EXPECT_EQ(g.point_after_bytes(Point{0, 0}, 5), (Point{0, 3}));
  EXPECT_EQ(g.point_after_bytes(Point{0, 0}, 3), (Point{0, 3}));  // stops on whole characters

  GridHandler t = make_grid(3, 10);
  print(t, "a");
  t.goto_col(Column{3});
  print(t, "b");
  // Unwritten cells read as NUL bytes; the explicit length 4 keeps the expected string from ending
  // at the first one.
  EXPECT_EQ(t.base_text_between(Point{0, 0}, Point{0, 3}), std::string("a\0\0b", 4));
  EXPECT_TRUE(t.is_rest_of_row_blank(Point{0, 4}));
  EXPECT_FALSE(t.is_rest_of_row_blank(Point{0, 1}));
  EXPECT_FALSE(t.is_rest_of_row_blank(Point{7, 0}));
}

TEST(GridNavigation, BaseTextReadsFlatScrollback) {
  FlatStorageFlag flag(true);
  GridHandler g = make_grid(2, 4);
  print(g, "abcdef\ngh\nij");
  ASSERT_GT(g.history_size(), 0u);
  // abcdef wraps after four columns, so its two rows join without a line break.
  EXPECT_EQ(g.base_text_between(Point{0, 2}, Point{1, 1}), "cdef");
}

TEST(GridNavigation, SmartSelectTakesTheRecognisedToken) {
  GridHandler g = make_grid(3, 20);
  print(g, "see (https://x.io/a) ok");
  MemoryPreferences prefs;
  kivo_core::semantic_selection::SemanticSelection selection(prefs);
  // Column 12 is inside the URL, which fills columns 5 to 18; the parentheses at 4 and 19 stay
  // out.
  const auto range = g.smart_select_range(Point{0, 12}, selection);
  ASSERT_TRUE(range.has_value());
  EXPECT_EQ(range->first, (Point{0, 5}));
  EXPECT_EQ(range->second, (Point{0, 18}));
  selection.toggle_smart_select(prefs);
  EXPECT_EQ(g.smart_select_range(Point{0, 12}, selection), std::nullopt);
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing
