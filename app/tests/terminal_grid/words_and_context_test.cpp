#include "grid_fixture.h"
#include "terminal/model/grid/grapheme_cursor.h"

namespace kivo::terminal::model::grid::testing {
namespace {

TEST(GraphemeCursor, StandsOnWholeCharactersAndKeepsItsPlaceOutOfBounds) {
  GridHandler g = make_grid(3, 4);
  print(g, "a\u4e2db\nabc\u4e2d");  // row 0: a 中 b; row 1: abc + leading spacer, wraps to 中
  EXPECT_EQ(GraphemeCursor(g, Point{0, 2}, CursorBoundary::Row).point(), (Point{0, 1}));
  EXPECT_EQ(GraphemeCursor(g, Point{1, 3}, CursorBoundary::Grid).point(), (Point{2, 0}));
  EXPECT_EQ(GraphemeCursor(g, Point{0, 9}, CursorBoundary::Grid).state(), CursorState::Invalid);

  GraphemeCursor forward(g, Point{0, 0}, CursorBoundary::Row);
  forward.move_forward();
  EXPECT_EQ(forward.point(), (Point{0, 1}));
  forward.move_forward();  // over the spacer
  EXPECT_EQ(forward.point(), (Point{0, 3}));

  GraphemeCursor line(g, Point{1, 2}, CursorBoundary::LogicalLine);
  line.move_forward();  // the leading spacer is skipped, into the wrapped row
  EXPECT_EQ(line.point(), (Point{2, 0}));
  GraphemeCursor unwrapped(g, Point{0, 3}, CursorBoundary::LogicalLine);
  unwrapped.move_forward();
  EXPECT_EQ(unwrapped.state(), CursorState::AfterEnd);
  unwrapped.move_backward();
  EXPECT_TRUE(unwrapped.valid());
  EXPECT_EQ(unwrapped.point(), (Point{0, 3}));
}

TEST(GridPointIter, ForwardReachesWideSecondHalfBackwardItsFirst) {
  GridHandler g = make_grid(2, 4);
  print(g, "a\u4e2db");
  GridPointIter it(g, Point{0, 0});
  it.next();
  EXPECT_EQ(it.point(), (Point{0, 2}));
  it.next_back();
  EXPECT_EQ(it.point(), (Point{0, 0}));
  GridPointIter end(g, Point{1, 3});
  end.next();
  EXPECT_EQ(end.state(), CursorState::AfterEnd);
  EXPECT_EQ(GridPointIter(g, Point{5, 0}).state(), CursorState::Invalid);
}

TEST(GridWords, WordRangeStopsAtDelimitersWithinTheRow) {
  GridHandler g = make_grid(2, 12);
  print(g, "path(abc) xy");
  struct Case {
    Point at;
    Point start, end;
  } cases[] = {
      {{0, 6}, {0, 5}, {0, 8}},     // inside the parentheses
      {{0, 4}, {0, 4}, {0, 5}},     // the delimiter itself
      {{0, 1}, {0, 0}, {0, 4}},     // reaches the row start
      {{0, 11}, {0, 10}, {0, 12}},  // reaches the row end
      {{7, 0}, {7, 0}, {7, 1}},     // outside the grid
  };
  for (const Case& c : cases) {
    const auto [start, end] = g.word_range_at(c.at);
    EXPECT_EQ(start, c.start) << c.at.col;
    EXPECT_EQ(end, c.end) << c.at.col;
  }
}

TEST(GridWords, RowFragmentsSplitAtDelimitersAndCountCells) {
  GridHandler g = make_grid(3, 20);
  print(g, "src/main.rs:12\n\u4e2d(b");
  EXPECT_EQ(g.row_fragments(0, 0, 19, false),
            (std::vector<Fragment>{{"src/main.rs", 11}, {":", 1}, {"12", 2}}));
  EXPECT_EQ(g.row_fragments(1, 0, 19, false), (std::vector<Fragment>{{"\u4e2d", 2}, {"(", 1}, {"b", 1}}));
  // Starting on the second half of the wide character takes the whole character unless kept.
  EXPECT_EQ(g.row_fragments(1, 1, 19, false).front(), (Fragment{"\u4e2d", 2}));
  EXPECT_EQ(g.row_fragments(1, 1, 19, true).front(), (Fragment{"(", 1}));
  EXPECT_TRUE(g.row_fragments(40, 0, 19, false).empty());

  GridHandler t = make_grid(2, 20);
  print(t, "a");
  t.put_tab(1);
  print(t, "b");
  EXPECT_EQ(t.row_fragments(0, 0, 19, false), (std::vector<Fragment>{{"a", 1}, {"\t", 1}, {"b", 1}}));
}

TEST(GridContext, RangesCoverWholeLogicalLinesWithinTheirBounds) {
  GridHandler g = make_grid(10, 3);
  print(g, "abcdefghi\njklmnopqr\nxyz");  // lines: rows 0-2, rows 3-5, row 6
  EXPECT_EQ(g.context_before(6, 2, std::nullopt), (RowRange{0, 5}));
  EXPECT_EQ(g.context_before(6, 1, std::nullopt), (RowRange{3, 5}));
  EXPECT_EQ(g.context_before(6, 2, 1), (RowRange{2, 5}));  // after the previous range
  EXPECT_EQ(g.context_before(4, 2, std::nullopt), (RowRange{0, 2}));
  EXPECT_EQ(g.context_before(1, 2, std::nullopt), std::nullopt);
  EXPECT_EQ(g.context_before(6, 2, 5), std::nullopt);

  EXPECT_EQ(g.context_after(0, 1, std::nullopt), (RowRange{3, 5}));
  EXPECT_EQ(g.context_after(1, 5, std::nullopt), (RowRange{3, 6}));  // up to the last written row
  EXPECT_EQ(g.context_after(0, 5, 5), (RowRange{3, 4}));              // before the next range
  EXPECT_EQ(g.context_after(6, 1, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing
