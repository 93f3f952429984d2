// The viewport's scroll position: how each update moves it and the text of its log line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "terminal/view/scroll_position.h"

namespace kivo::terminal::view {
namespace {

using scroll_position::FixedAtPosition;
using scroll_position::FollowsBottomOfMostRecentBlock;

const ScrollGeometry list{1000, 40};  // the bottom sits at scroll top 960

struct MoveCase {
  ScrollPosition from;
  ScrollPositionUpdate update;
  ScrollPosition to;
};

class Moves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(Moves, UpdateGivesThePosition) {
  EXPECT_EQ(apply_update(GetParam().from, GetParam().update, list), GetParam().to);
}

INSTANTIATE_TEST_SUITE_P(
    Updates, Moves,
    ::testing::Values(
        // Three wheel lines up pin the view three lines above the bottom.
        MoveCase{FollowsBottomOfMostRecentBlock{}, scroll_update::AfterScrollEvent{3}, FixedAtPosition{ScrollTop{957}}},
        // Back down to the bottom: following again.
        MoveCase{FixedAtPosition{ScrollTop{957}}, scroll_update::AfterScrollEvent{-5}, FollowsBottomOfMostRecentBlock{}},
        // Past the top clamps.
        MoveCase{FixedAtPosition{ScrollTop{2}}, scroll_update::AfterScrollEvent{10}, FixedAtPosition{ScrollTop{0}}},
        // A delta that is not a number loses: the clamp keeps the top bound.
        MoveCase{FixedAtPosition{ScrollTop{500}},
                 scroll_update::AfterScrollEvent{std::numeric_limits<double>::quiet_NaN()},
                 FixedAtPosition{ScrollTop{0}}},
        MoveCase{FollowsBottomOfMostRecentBlock{}, scroll_update::AfterPageUp{}, FixedAtPosition{ScrollTop{920}}},
        MoveCase{FixedAtPosition{ScrollTop{0}}, scroll_update::AfterPageDown{}, FixedAtPosition{ScrollTop{40}}},
        MoveCase{FollowsBottomOfMostRecentBlock{}, scroll_update::AfterHome{}, FixedAtPosition{ScrollTop{0}}},
        MoveCase{FixedAtPosition{ScrollTop{10}}, scroll_update::AfterEnd{}, FollowsBottomOfMostRecentBlock{}},
        MoveCase{FixedAtPosition{ScrollTop{10}}, scroll_update::AfterWriteUserBytesToPty{},
                 FollowsBottomOfMostRecentBlock{}},
        MoveCase{FixedAtPosition{ScrollTop{10}}, scroll_update::AfterResize{}, FixedAtPosition{ScrollTop{10}}}));

TEST(ScrollPosition, NewOutputDoesNotMoveAPinnedView) {
  const ScrollPosition pinned = FixedAtPosition{ScrollTop{500}};
  EXPECT_EQ(scroll_top(pinned, list), 500);
  EXPECT_EQ(scroll_top(pinned, {5000, 40}), 500);
  // Following moves with the list.
  EXPECT_EQ(scroll_top(FollowsBottomOfMostRecentBlock{}, {5000, 40}), 4960);
  // A list shorter than the viewport never scrolls.
  EXPECT_EQ(scroll_top(pinned, {10, 40}), 0);
  EXPECT_EQ(scroll_top(FixedAtPosition{ScrollBottom{60}}, list), 900);
}

// The newest command runs from line 500 to the list's end; its grid has dropped 100 output lines
// at the scrollback limit so far.
ScrollGeometry running_list(std::uint64_t dropped, bool long_running = true) {
  return {1000, 40, NewestCommand{500, 1000, dropped, long_running}};
}

TEST(ScrollPosition, APinInsideARunningCommandKeepsItsLinesWhileEarlierOutputIsDropped) {
  using scroll_position::FixedWithinLongRunningBlock;
  // A wheel pin inside the running command remembers the drop count...
  const ScrollPosition pinned =
      apply_update(FollowsBottomOfMostRecentBlock{}, scroll_update::AfterScrollEvent{300}, running_list(100));
  EXPECT_EQ(pinned, (ScrollPosition{FixedWithinLongRunningBlock{ScrollTop{660}, 100}}));
  // ...and moves up with the lines it shows as more are dropped, never above the block's top.
  EXPECT_EQ(scroll_top(pinned, running_list(100)), 660);
  EXPECT_EQ(scroll_top(pinned, running_list(130)), 630);
  EXPECT_EQ(scroll_top(pinned, running_list(400)), 500);
  // Once the command ended, nothing more is dropped and the view stays.
  EXPECT_EQ(scroll_top(pinned, running_list(130, false)), 630);
  // A pin that reaches above the command, or a command not running, is a plain pin.
  EXPECT_EQ(apply_update(FollowsBottomOfMostRecentBlock{}, scroll_update::AfterScrollEvent{470}, running_list(100)),
            (ScrollPosition{FixedAtPosition{ScrollTop{490}}}));
  EXPECT_EQ(apply_update(FollowsBottomOfMostRecentBlock{}, scroll_update::AfterScrollEvent{300},
                         running_list(100, false)),
            (ScrollPosition{FixedAtPosition{ScrollTop{660}}}));
  // Input follows the bottom again.
  EXPECT_EQ(apply_update(pinned, scroll_update::AfterTypedCharacters{}, running_list(130)),
            (ScrollPosition{FollowsBottomOfMostRecentBlock{}}));
  EXPECT_EQ(debug_string(FixedWithinLongRunningBlock{ScrollTop{1}, 0}),
            "FixedWithinLongRunningBlock { scroll_lines: ScrollTop(Lines(1)), num_output_lines_truncated: 0 }");
}

TEST(ScrollPosition, TextForms) {
  EXPECT_EQ(debug_string(FollowsBottomOfMostRecentBlock{}), "FollowsBottomOfMostRecentBlock");
  EXPECT_EQ(debug_string(FixedAtPosition{ScrollTop{3.5}}), "FixedAtPosition { scroll_lines: ScrollTop(Lines(3.5)) }");
  EXPECT_EQ(debug_string(FixedAtPosition{ScrollBottom{2}}), "FixedAtPosition { scroll_lines: ScrollBottom(Lines(2)) }");
  EXPECT_EQ(debug_string(scroll_update::AfterScrollEvent{-1}), "AfterScrollEvent { scroll_delta: Lines(-1) }");
  EXPECT_EQ(debug_string(scroll_update::AfterEnd{}), "AfterEnd");
}

// The viewport shows lines [10, 30): a block is on screen only when one of its lines is.
TEST(ScrollPosition, ABlockEdgeOnTheViewportsBoundaryShowsNothingOfIt) {
  struct Case {
    double p;
    BlockEdge edge;
    bool visible;
  };
  for (const Case& c : {Case{10, BlockEdge::Top, true}, Case{9.995, BlockEdge::Top, true}, Case{29, BlockEdge::Top, true},
                        Case{30, BlockEdge::Top, false}, Case{9.9, BlockEdge::Top, false},
                        // A block that ends where the viewport starts lies wholly above it.
                        Case{10, BlockEdge::Bottom, false}, Case{10.005, BlockEdge::Bottom, false},
                        Case{11, BlockEdge::Bottom, true}, Case{30, BlockEdge::Bottom, true},
                        Case{30.1, BlockEdge::Bottom, false}}) {
    EXPECT_EQ(edge_visible(c.p, c.edge, 10, 20), c.visible) << c.p << (c.edge == BlockEdge::Top ? " top" : " bottom");
  }
}

}  // namespace
}  // namespace kivo::terminal::view
