#include "grid_fixture.h"
#include "terminal/model/grid/find.h"

namespace kivo::terminal::model::grid::testing {
namespace {

TEST(GridFind, MatchesFollowWrapsMapToCellsAndStopAtLineEnds) {
  GridHandler g = make_grid(5, 6);
  print(g, "a \u4e2dfoo bar\nfo\no foo");
  // Rows: "a 中fo" (wrapped), "o bar", "fo", "o foo".
  const re2::RE2 foo("foo");
  const auto all = find_in_grid(g, foo, Point{0, 0}, Point{4, 5});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], (GridMatch{Point{0, 4}, Point{1, 0}}));  // across the soft wrap
  EXPECT_EQ(all[1], (GridMatch{Point{3, 2}, Point{3, 4}}));  // "fo" / "o" is two lines: no match
  EXPECT_EQ(find_in_grid(g, re2::RE2("\u4e2d"), Point{0, 0}, Point{4, 5})[0],
            (GridMatch{Point{0, 2}, Point{0, 2}}));
  const auto back = find_in_grid(g, foo, Point{0, 0}, Point{4, 5}, Direction::Backward);
  EXPECT_EQ(back.front(), all.back());
  EXPECT_TRUE(find_in_grid(g, foo, Point{2, 0}, Point{2, 5}).empty());
}

TEST(GridFind, SearchesFlatScrollbackToo) {
  FlatStorageFlag flag(true);
  GridHandler g = make_grid(2, 10);
  print(g, "needle 1\nhay\nhay\nneedle 2\nhay");
  ASSERT_EQ(g.history_size(), 3u);
  const auto found = find_in_grid(g, re2::RE2("needle \\d"), Point{0, 0}, Point{4, 9});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].start, (Point{0, 0}));
  EXPECT_EQ(found[1].end, (Point{3, 7}));
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing
