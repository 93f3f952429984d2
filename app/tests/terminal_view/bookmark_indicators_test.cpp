/*
 * Checks which of the laid-out blocks get a bookmark indicator and what the builder callback is
 * told about each. A helper turns a call's result into short strings, one per block, by matching
 * the returned elements with the descriptions its builder recorded. The tests then compare whole
 * lists, so a missing, extra or misplaced indicator shows up.
 */
#include "terminal/view/bookmark_indicators.h"

#include <gtest/gtest.h>

#include <string>

#include "elements/empty.h"

namespace kivo::terminal::view {
namespace {

using kivoui::elements::MouseStateHandle;
using model::BlockIndex;

// Each built indicator, or "-" for none, as "<block>:<filled|outlined>[:first]".
std::vector<std::string> shown(const std::vector<std::size_t>& blocks, std::optional<std::size_t> hovered,
                               const std::vector<std::size_t>& with_state, const std::unordered_set<std::size_t>& marked) {
  std::unordered_map<std::size_t, MouseStateHandle> states;
  // A block left out of with_state has no entry in the map, which is how the tests ask for a block
  // without button state.
  for (std::size_t b : with_state) states.emplace(b, MouseStateHandle());
  std::vector<BlockIndex> indexes;
  for (std::size_t b : blocks) indexes.push_back(BlockIndex{b});
  std::vector<std::string> built;
  const auto indicators = bookmark_indicators(
      indexes, hovered ? std::optional<BlockIndex>(BlockIndex{*hovered}) : std::nullopt, states, marked,
      [&](const BookmarkIndicator& i) {
        // The block's own button state, shared, not a copy.
        i.state.with([](kivoui::elements::MouseState& m) { m.is_hovered = true; });
        EXPECT_TRUE(states.at(i.block.value).get().is_hovered);
        built.push_back(std::to_string(i.block.value) + (i.bookmarked ? ":filled" : ":outlined") +
                        (i.first ? ":first" : ""));
        return std::make_unique<kivoui::elements::Empty>();
      });
  // The result keeps one slot per block, null where nothing is shown, so positions still match the
  // layout.
  EXPECT_EQ(indicators.size(), blocks.size());
  std::vector<std::string> out;
  std::size_t next = 0;
  // Descriptions were recorded in build order, so each non-null element takes the next one. The
  // check after the loop catches a builder call whose element was not returned.
  for (const auto& element : indicators) out.push_back(element ? built.at(next++) : "-");
  EXPECT_EQ(next, built.size());
  return out;
}

TEST(BookmarkIndicators, BookmarkedBlocksAlwaysAndTheHoveredOneWhileHovered) {
  using V = std::vector<std::string>;
  EXPECT_EQ(shown({3, 4, 5}, 5, {3, 4, 5}, {4}), (V{"-", "4:filled", "5:outlined"}));
  // Bookmarked and hovered: filled.
  EXPECT_EQ(shown({3, 4}, 4, {3, 4}, {4}), (V{"-", "4:filled"}));
  // No button state, no indicator, hovered or bookmarked.
  EXPECT_EQ(shown({3, 4, 5}, 5, {3}, {4}), (V{"-", "-", "-"}));
  // With no blocks laid out the result is empty, even though block 1 is hovered, marked and has a
  // state.
  EXPECT_EQ(shown({}, 1, {1}, {1}), V{});
  EXPECT_EQ(shown({1, 2}, 1, {}, {1, 2}), (V{"-", "-"}));
  // Only the first laid-out block is built as the first.
  EXPECT_EQ(shown({7, 8}, std::nullopt, {7, 8}, {7, 8}), (V{"7:filled:first", "8:filled"}));
  // Block 7 is skipped for want of a state, yet 8 does not become the first: that goes by layout
  // position, not by what was built.
  EXPECT_EQ(shown({7, 8}, std::nullopt, {8}, {7, 8}), (V{"-", "8:filled"}));
}

}  // namespace
}  // namespace kivo::terminal::view
