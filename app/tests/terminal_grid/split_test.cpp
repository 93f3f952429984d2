#include "grid_fixture.h"

namespace kivo::terminal::model::grid::testing {
namespace {

TEST(GridSplit, RowsCursorsAndStateGoToTheRightPart) {
  GridHandler g = make_grid(4, 6);
  print(g, "one\ntwo\nthree\nfo");  // cursor at (3, 2)
  g.set_filter(std::make_shared<re2::RE2>("two"), 0, false);
  auto [above, below] = g.split_at_row(2);
  EXPECT_EQ(all_rows(above), (std::vector<std::string>{"one...", "two..."}));
  ASSERT_TRUE(below.has_value());
  EXPECT_EQ(all_rows(*below), (std::vector<std::string>{"three.", "fo...."}));
  EXPECT_EQ(below->cursor_point(), (Point{1, 2}));
  EXPECT_EQ(above.cursor_point(), (Point{1, 5}));  // the cursor lay below: last cell
  EXPECT_EQ(above.visible_rows(), 2u);
  EXPECT_EQ(above.history_size(), 0u);
  EXPECT_EQ(above.scroll_region().end, 2u);
  EXPECT_FALSE(below->filter().has_value());
  EXPECT_EQ(below->mode(), g.mode());
  EXPECT_EQ(g.total_rows(), 4u);  // the source is untouched
  EXPECT_TRUE(g.filter().has_value());

  auto [all, none] = g.split_at_row(g.total_rows());
  EXPECT_EQ(all.total_rows(), 4u);
  EXPECT_FALSE(none.has_value());
}

TEST(GridSplit, PartsFindTheirOwnSecretsAndTakeFlatHistory) {
  FlatStorageFlag flag(true);
  GridHandler g = make_grid(2, 40);
  print(g, "x\ny\nkey AKIAIOSFODNN7EXAMPLE\nz");
  ASSERT_GT(g.history_size(), 0u);
  auto [above, below] = g.split_at_row(2);
  ASSERT_TRUE(below.has_value());
  EXPECT_EQ(above.total_rows(), 2u);
  EXPECT_NE(below->text_in_rows(Point{0, 0}, Point{0, 39}, {}).find('*'), std::string::npos);
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing
