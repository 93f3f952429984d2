#include "terminal/view/link_hover.h"

#include <gtest/gtest.h>

namespace kivo::terminal::view {
namespace {

using kivoui::CursorShape;

HoveredPoint at(std::uint64_t row, std::uint64_t col, HoverGrid grid = HoverGrid::BlockOutput, std::size_t block = 3) {
  return {grid, block, {row, col}};
}

// A grid whose row 1 holds a URL in columns 4..20.
std::optional<HoveredLink> url_on_row_one(const HoveredPoint& p) {
  if (p.point.row != 1 || p.point.col < 4 || p.point.col > 20) return std::nullopt;
  return HoveredLink{p.grid, p.block_index, {1, 4}, {1, 20}, HoveredLink::Kind::Url, "https://example.com"};
}

TEST(LinkHover, UrlUnderlinesAtOnceAndMovesInsideItAskNothing) {
  LinkHover hover;
  int lookups = 0;
  auto finder = [&](const HoveredPoint& p) { ++lookups; return url_on_row_one(p); };

  auto effects = hover.update(at(1, 5), false, finder);
  ASSERT_TRUE(effects.highlight);
  EXPECT_TRUE(effects.clear_highlights);
  EXPECT_EQ(effects.cursor, CursorShape::PointingHand);
  EXPECT_TRUE(effects.redraw);
  EXPECT_FALSE(effects.resolve_path_at);

  EXPECT_EQ(hover.update(at(1, 20), false, finder), HoverEffects{});
  EXPECT_EQ(lookups, 1);  // inside the underlined range not even the grid is searched again
  EXPECT_EQ(hover.last_point(), at(1, 20));

  // The same cells of another block's grid are another link.
  effects = hover.update(at(1, 5, HoverGrid::BlockOutput, 4), false, finder);
  ASSERT_TRUE(effects.highlight);
  EXPECT_EQ(effects.highlight->block_index, 4u);
}

TEST(LinkHover, NoUrlAsksThePathTaskAndItsAnswerReplacesTheUnderline) {
  LinkHover hover;
  (void)hover.update(at(1, 5), false, url_on_row_one);
  auto effects = hover.update(at(7, 0), false, url_on_row_one);
  EXPECT_EQ(effects.resolve_path_at, at(7, 0));
  EXPECT_FALSE(effects.cursor);  // the cursor waits for the task's answer
  EXPECT_TRUE(hover.hovered());

  HoveredLink path{HoverGrid::BlockOutput, 3, {7, 0}, {7, 9}, HoveredLink::Kind::Path, "/tmp/notes.txt"};
  effects = hover.set_hovered_link(path);
  EXPECT_TRUE(effects.clear_highlights);
  EXPECT_EQ(effects.highlight, path);
  EXPECT_EQ(effects.cursor, CursorShape::PointingHand);
  EXPECT_EQ(hover.hovered(), path);
}

TEST(LinkHover, LeavingTheGridClearsAndSelectionTurnsHoverOff) {
  LinkHover hover;
  (void)hover.update(at(1, 5), false, url_on_row_one);

  // With text selected nothing changes, not even the lookup.
  auto never = [](const HoveredPoint&) -> std::optional<HoveredLink> {
    ADD_FAILURE() << "looked up while selecting";
    return std::nullopt;
  };
  EXPECT_EQ(hover.update(at(9, 9), true, never), HoverEffects{});
  EXPECT_TRUE(hover.hovered());

  auto effects = hover.update(std::nullopt, false, never);
  EXPECT_TRUE(effects.clear_highlights);
  EXPECT_EQ(effects.cursor, CursorShape::Arrow);
  EXPECT_TRUE(effects.redraw);
  EXPECT_FALSE(hover.hovered());

  // Nothing underlined: clearing again leaves the cursor and the frame alone.
  effects = hover.update(std::nullopt, false, never);
  EXPECT_FALSE(effects.cursor);
  EXPECT_FALSE(effects.redraw);
}

}  // namespace
}  // namespace kivo::terminal::view
