/*
 * Checks the marker state given to a block and the colour given to a grid item. Both results come
 * from plain values passed in, so no grid or scene is needed. Each test changes its input step by
 * step, so the order of the expectations matters.
 */
#include <gtest/gtest.h>

#include "terminal/grid_renderer/item_markers.h"

namespace kivo::terminal::grid_renderer {
namespace {

TEST(BlockMarkerState, CurrentBlockWinsThenGroupZeroThenOne) {
  MarkerGroups groups;
  const ItemId id{1, 2, 3};
  EXPECT_EQ(block_marker_state(groups, "b1", id), MarkerState::None);
  groups.current = id;
  groups.groups[0] = {"b1"};
  EXPECT_EQ(block_marker_state(groups, "b1", id), MarkerState::FirstGroup);
  // Without an id the current block no longer matches, so b1 falls back to index 0, which gives
  // SecondGroup; index 1 gives FirstGroup.
  EXPECT_EQ(block_marker_state(groups, "b1", std::nullopt), MarkerState::SecondGroup);
  groups.groups[1] = {"b2"};
  EXPECT_EQ(block_marker_state(groups, "b2", std::nullopt), MarkerState::FirstGroup);
  EXPECT_EQ(block_marker_state(groups, "b3", std::nullopt), MarkerState::None);
}

TEST(ItemMarkerColour, RichItemsByKindAndBlocksOnlyWhileBothFlagsHold) {
  const MarkerColors colors{{10, 20, 30, 100}, {40, 50, 60, 255}};
  MarkedItems marked;
  marked.keys = {{1, 1}};
  const ItemKey block{ItemKey::Tag::Block, 0, {1, 1}};
  const auto rich = [](std::uint8_t kind) { return ItemKey{ItemKey::Tag::RichItem, kind, {1, 1}}; };
  EXPECT_FALSE(item_marker_colour(marked, block, colors));
  EXPECT_FALSE(item_marker_colour(marked, rich(1), colors));
  // The colour's own alpha of 100 is replaced by 255.
  EXPECT_EQ(item_marker_colour(marked, rich(2), colors), colors.first.with_alpha(255));
  EXPECT_EQ(item_marker_colour(marked, rich(3), colors), colors.second);
  // With both flags set, blocks and rich kind 0 gain the first colour.
  marked.marking = marked.showing = true;
  EXPECT_EQ(item_marker_colour(marked, block, colors), colors.first.with_alpha(255));
  EXPECT_EQ(item_marker_colour(marked, rich(0), colors), colors.first.with_alpha(255));
  EXPECT_FALSE(item_marker_colour(marked, ItemKey{ItemKey::Tag::Block, 0, {2, 2}}, colors));
  EXPECT_FALSE(item_marker_colour(marked, ItemKey{ItemKey::Tag::Other, 0, {1, 1}}, colors));
}

}  // namespace
}  // namespace kivo::terminal::grid_renderer
