// Which block runs past the viewport's bottom edge, over a headless session of finished commands.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "support/finished_commands.h"
#include "terminal/view/overhanging_block.h"

namespace kivo::terminal::view {
namespace {

using settings::input_mode::InputMode;

using Session = test::FinishedCommands;

constexpr float kLine = 20;
constexpr kivoui::Vec2 kSize{800, 400};  // 20 lines

OverhangLayout layout(InputMode mode = InputMode::PinnedToBottom) { return {mode, kLine, kSize.y, kSize.y, 60}; }

std::optional<OverhangingBlock> at_top(Session& s, double top, InputMode mode = InputMode::PinnedToBottom) {
  const ViewportState viewport(*s.list, scroll_position::FixedAtPosition{ScrollTop{top}}, kSize, kLine);
  return overhanging_block(viewport, *s.list, layout(mode));
}

TEST(OverhangingBlock, TheBlockUnderTheBottomEdgeOverhangsByMoreThanAHundredthOfALine) {
  Session s(6, 60);
  std::lock_guard guard(s.model->lock());
  const auto& heights = s.list->heights();
  const std::size_t k = 3;
  const double top = heights.block_top(k), bottom = heights.block_top(k + 1);
  ASSERT_GT(bottom - top, 40) << "a block taller than two viewports";

  // Starting above the viewport and running past it: more than the viewport shows.
  const auto inside = at_top(s, top + 5);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->block_index, k);
  EXPECT_FLOAT_EQ(inside->visible_height, (5 + 20) * kLine);
  EXPECT_GT(inside->visible_height, kSize.y);
  EXPECT_FALSE(inside->is_last_block);

  // The block's bottom on the edge, or at most 0.01 lines past it: nothing overhangs; the next
  // block does once its top is in view.
  struct Case {
    double past;
    bool overhangs;
  } cases[] = {{0.0, false}, {0.005, false}, {0.02, true}};
  for (const auto& c : cases) {
    const auto found = at_top(s, bottom - 20 - c.past);
    EXPECT_EQ(found.has_value(), c.overhangs) << c.past;
    if (found) {
      EXPECT_EQ(found->block_index, k);
    }
  }
  const auto next = at_top(s, bottom - 19);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->block_index, k + 1);
  EXPECT_FLOAT_EQ(next->visible_height, kLine);
}

TEST(OverhangingBlock, TheLastBlockWithAHeightIsMarkedAndAShortWaterfallListHasNone) {
  Session s(4, 60);
  std::lock_guard guard(s.model->lock());
  const auto& blocks = s.list->blocks();
  std::size_t last = blocks.size() - 1;
  while (last > 0 && !(blocks[last].height_in_lines() > 0)) --last;
  const double top = s.list->heights().block_top(last);
  const auto found = at_top(s, top + 1);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->block_index, last);
  EXPECT_TRUE(found->is_last_block);

  // Everything fits above the input: nothing overhangs in waterfall mode.
  Session small(1, 2);
  const ViewportState viewport(*small.list, scroll_position::FixedAtPosition{ScrollTop{0}}, kSize, kLine);
  EXPECT_FALSE(overhanging_block(viewport, *small.list, layout(InputMode::Waterfall)));
}

TEST(OverhangingBlock, TheTooltipOffersToLockOnlyForTheRunningLastBlockWithTheInputOnTop) {
  EXPECT_EQ(jump_to_bottom_tooltip(InputMode::PinnedToTop, true, true), "Lock scrolling at bottom of block");
  EXPECT_EQ(jump_to_bottom_tooltip(InputMode::PinnedToTop, true, false), "Jump to the bottom of this block");
  EXPECT_EQ(jump_to_bottom_tooltip(InputMode::PinnedToBottom, true, true), "Jump to the bottom of this block");
  EXPECT_EQ(jump_to_bottom_tooltip(InputMode::PinnedToTop, false, true), "Jump to the bottom of this block");
}

}  // namespace
}  // namespace kivo::terminal::view
