// The image map's eviction and paint queries, and image anchors on a real grid: inline images go
// when text or an erase reaches their anchor, and anchors stay stable while rows leave storage.
#include <gtest/gtest.h>

#include <array>

#include "terminal/model/image_map/image_map.h"
#include "terminal/model/kitty/image_placement.h"
#include "terminal_grid/grid_fixture.h"

namespace kivo::terminal::model::grid::testing {
namespace {

using image_map::GridPoint;
using image_map::ImageMap;
using image_map::ImageProtocol;
using image_map::PaintedPlacement;

// Both lists live at namespace scope as constants, so the captureless lambdas in the eviction
// cases can name them and still convert to plain function pointers.
constexpr std::array kInline{ImageProtocol::ITerm};
constexpr std::array kBoth{ImageProtocol::Kitty, ImageProtocol::ITerm};

// Image 1 (iTerm) at (4, 0) and (4, 3), image 2 (kitty) at (4, 3) and (6, 0).
ImageMap sample_map() {
  // The first two arguments form the placement key and the next two its row and column. Point (4,
  // 3) is shared by both protocols on purpose, so a case can tell eviction by protocol from
  // eviction by point.
  ImageMap map;
  map.insert_placement(1, 1, 4, 0, ImageProtocol::ITerm, 0);
  map.insert_placement(1, 2, 4, 3, ImageProtocol::ITerm, 0);
  map.insert_placement(2, 1, 4, 3, ImageProtocol::Kitty, 0);
  map.insert_placement(2, 2, 6, 0, ImageProtocol::Kitty, 0);
  return map;
}

// Reduces the map to its keys in a set, so expectations depend neither on the map's iteration
// order nor on where each placement is anchored.
std::set<image_map::PlacementKey> placed(const ImageMap& map) {
  std::set<image_map::PlacementKey> keys;
  for (const auto& [key, point] : map.point_of_placement()) keys.insert(key);
  return keys;
}

TEST(ImageMapEviction, RemovesOnlyTheListedProtocolsAtTheGivenPoints) {
  struct Case {
    const char* name;
    void (*evict)(ImageMap&);
    std::set<image_map::PlacementKey> left;
  };
  // Ranges run in reading order and include both ends: from (4, 1) to (6, 0), the anchor at (4, 0)
  // comes before the start and stays, while those at (4, 3) and (6, 0) go.
  const Case cases[] = {
      {"inline at (4,3)", [](ImageMap& m) { m.evict_at_point({4, 3}, kInline); }, {{1, 1}, {2, 1}, {2, 2}}},
      {"inline at an empty point", [](ImageMap& m) { m.evict_at_point({5, 0}, kInline); },
       {{1, 1}, {1, 2}, {2, 1}, {2, 2}}},
      {"both at (4,3)", [](ImageMap& m) { m.evict_at_point({4, 3}, kBoth); }, {{1, 1}, {2, 2}}},
      {"inline over row 4", [](ImageMap& m) { m.evict_between({4, 0}, {4, 9}, kInline); }, {{2, 1}, {2, 2}}},
      {"both from (4,1) to (6,0)", [](ImageMap& m) { m.evict_between({4, 1}, {6, 0}, kBoth); }, {{1, 1}}},
      {"start after end", [](ImageMap& m) { m.evict_between({6, 0}, {4, 0}, kBoth); },
       {{1, 1}, {1, 2}, {2, 1}, {2, 2}}},
  };
  for (const Case& c : cases) {
    // Each eviction changes the map, so every case starts from a new sample.
    ImageMap map = sample_map();
    c.evict(map);
    EXPECT_EQ(placed(map), c.left) << c.name;
    // Points keep only non-empty sets.
    for (const auto& [point, keys] : map.placements_by_point()) EXPECT_FALSE(keys.empty()) << c.name;
  }
}

TEST(ImageMapEviction, ReversedRangesWarnAndChangeNothing) {
  LogCapture log({"kivo::terminal::model::image_map"});
  ImageMap map = sample_map();
  map.evict_between({6, 0}, {4, 0}, kBoth);
  EXPECT_EQ(map.point_of_placement().size(), 4u);
  EXPECT_NE(log.text().find("warning evict_image_ids_between_points: start > end"), std::string::npos);
  map.set_placement_info({1, 1}, {3, 10, 10, 0});
  EXPECT_TRUE(map.placements_in_rows(100, 90).empty());
  EXPECT_NE(log.text().find("warning get_image_ids_by_rectangle: start > end"), std::string::npos);
}

// With a tallest image of 10 rows, a query for rows 100 to 120 reaches back far enough for the
// anchor on row 95 but not for the one on row 80. The results come by rising z-index, -1, 0, 2,
// which is not the order of insertion.
TEST(ImageMapPaint, LooksBackByTheTallestImageAndSortsByStacking) {
  ImageMap map;
  map.insert_placement(5, 1, 95, 2, ImageProtocol::Kitty, 0);
  map.insert_placement(3, 1, 110, 0, ImageProtocol::Kitty, 0);
  map.insert_placement(3, 2, 104, 1, ImageProtocol::Kitty, 0);
  map.insert_placement(7, 1, 121, 0, ImageProtocol::Kitty, 0);  // below the rows
  map.insert_placement(8, 1, 80, 0, ImageProtocol::Kitty, 0);   // too far above
  map.set_placement_info({5, 1}, {10, 8, 160, -1});
  map.set_placement_info({3, 1}, {1, 8, 16, 2});
  EXPECT_EQ(map.max_height_rows(), 10u);
  // (3, 2) has no size record: z_index 0.
  const std::vector<PaintedPlacement> expected = {
      {{95, 2}, 5, 1, -1}, {{104, 1}, 3, 2, 0}, {{110, 0}, 3, 1, 2}};
  EXPECT_EQ(map.placements_in_rows(100, 120), expected);
  // The look-back stops at row 0: rows 0 ..= 96 hold the anchors on rows 80 and 95.
  EXPECT_EQ(map.placements_in_rows(3, 96).size(), 2u);

  map.clear();
  EXPECT_EQ(map.max_height_rows(), 0u);
  // The same anchor is back without its size record, and the clear reset the tallest height to 0,
  // so nothing makes the query look above row 100 and row 95 is missed.
  map.insert_placement(5, 1, 95, 2, ImageProtocol::Kitty, 0);
  EXPECT_TRUE(map.placements_in_rows(100, 120).empty());
  EXPECT_EQ(map.protocols().at(3), ImageProtocol::Kitty);  // protocols outlive a clear
}

// Builds a placement one column wide and 16 pixels tall per covered row. Keeping the cursor in
// place lets a test put several images on one cell and then read the anchor from the cursor.
kitty::ImagePlacement placement(std::uint32_t image, ImageProtocol protocol, std::uint64_t rows = 1) {
  kitty::ImagePlacement p;
  p.image_id = image;
  p.placement_id = 1;
  p.size = {8, static_cast<std::uint32_t>(16 * rows)};
  p.covered_rows = rows;
  p.move_rows = rows;
  p.move_columns = 1;
  p.protocol = protocol;
  p.keep_cursor = true;
  return p;
}

TEST(GridImages, InlineImagesLeaveWhenTheirAnchorIsWrittenOrErased) {
  GridHandler g = make_grid(4, 10);
  print(g, "ab");
  // After "ab" the cursor is at column 2, so both images share the anchor (0, 2) and differ only
  // in protocol.
  kitty::place_image(g, placement(1, ImageProtocol::ITerm));
  kitty::place_image(g, placement(2, ImageProtocol::Kitty));
  EXPECT_EQ(g.max_image_rows(), 1u);
  g.goto_col(Column{3});
  g.evict_inline_images_at_cursor();  // a cell beside the anchor
  EXPECT_EQ(g.image_map().point_of_placement().size(), 2u);
  g.goto_col(Column{2});
  g.evict_inline_images_at_cursor();
  EXPECT_EQ(placed(g.image_map()), (std::set<image_map::PlacementKey>{{2, 1}}));

  // The cursor has not moved, so image 3 is anchored at (0, 2) again: the range from column 3
  // misses it, the one from column 0 removes it, and the kitty image outlasts both.
  kitty::place_image(g, placement(3, ImageProtocol::ITerm));
  g.evict_inline_images_between(Point{0, 3}, Point{0, 9});
  EXPECT_EQ(g.image_map().point_of_placement().size(), 2u);
  g.evict_inline_images_between(Point{0, 0}, Point{0, 9});
  EXPECT_EQ(placed(g.image_map()), (std::set<image_map::PlacementKey>{{2, 1}}));
}

// Anchors are stable points: they must agree with the grid's own stable mapping, also when flat
// storage drops its oldest rows.
TEST(GridImages, AnchorsFollowRowsDroppedFromEitherStore) {
  for (const bool flat : {false, true}) {
    FlatStorageFlag flag(flat);
    // Three screen lines and five of scrollback cannot hold twenty printed lines, so the oldest
    // rows are dropped before the first image is placed.
    GridHandler g = make_grid(3, 10, /*scrollback=*/5);
    for (int i = 0; i < 20; ++i) print(g, "line\n");
    ASSERT_GT(g.dropped_rows(), 0u) << flat;
    kitty::place_image(g, placement(1, ImageProtocol::Kitty));
    // The cursor's absolute row counts from the oldest row still kept and shifts with each drop,
    // so it has to be converted before it can be compared with an anchor.
    const Point cursor{g.cursor_absolute_row(), g.cursor().point.col};
    const Point stable = g.displayed_to_stable_point(cursor);
    ASSERT_EQ(g.image_map().point_of_placement().size(), 1u);
    EXPECT_EQ(g.image_map().point_of_placement().begin()->second, (GridPoint{stable.row, stable.col})) << flat;
    EXPECT_EQ(g.image_map().eviction_boundary(), g.dropped_rows()) << flat;

    // Once its row has left storage, the next placement evicts it.
    for (int i = 0; i < 20; ++i) print(g, "more\n");
    kitty::place_image(g, placement(2, ImageProtocol::Kitty));
    EXPECT_EQ(placed(g.image_map()), (std::set<image_map::PlacementKey>{{2, 1}})) << flat;
  }
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing
