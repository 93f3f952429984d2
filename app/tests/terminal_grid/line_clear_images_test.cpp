// Erasing in a line takes the inline images anchored in the erased cells with it; kitty
// placements and images on other rows stay.
#include <set>

#include "grid_fixture.h"
#include "terminal/model/image_map/image_map.h"

namespace kivo::terminal::model::grid::testing {
namespace {

using image_map::ImageProtocol;
using image_map::PlacementKey;

TEST(LineClearImages, InlineImagesInTheClearedCellsGo) {
  struct Case {
    ansi::LineClearMode mode;
    std::set<PlacementKey> left;
  };
  // Cursor at column 5 of row 1. iTerm images at (1,1) (1,5) (1,8) and (2,5); a kitty one at (1,5).
  const Case cases[] = {
      {ansi::LineClearMode::Right, {{1, 1}, {4, 1}, {5, 1}}},
      {ansi::LineClearMode::Left, {{3, 1}, {4, 1}, {5, 1}}},
      {ansi::LineClearMode::All, {{4, 1}, {5, 1}}},
  };
  for (const Case& c : cases) {
    GridHandler g = make_grid(3, 10);
    g.goto_point(VisibleRow{1}, Column{5});
    auto& map = g.image_map();
    map.insert_placement(1, 1, 1, 1, ImageProtocol::ITerm, 0);
    map.insert_placement(2, 1, 1, 5, ImageProtocol::ITerm, 0);
    map.insert_placement(3, 1, 1, 8, ImageProtocol::ITerm, 0);
    map.insert_placement(4, 1, 2, 5, ImageProtocol::ITerm, 0);
    map.insert_placement(5, 1, 1, 5, ImageProtocol::Kitty, 0);
    g.clear_line(c.mode);
    std::set<PlacementKey> left;
    for (const auto& [key, point] : map.point_of_placement()) left.insert(key);
    EXPECT_EQ(left, c.left) << static_cast<int>(c.mode);
  }
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing
