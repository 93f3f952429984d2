// Which block runs past the viewport's bottom edge, over a headless session of finished commands.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/terminal_model.h"
#include "terminal/view/overhanging_block.h"

namespace kivo::terminal::view {
namespace {

using settings::input_mode::InputMode;

// `blocks` finished commands of `lines` output lines each, then a fresh prompt.
struct Session {
  std::pair<EventListener, EventListenerReceivers> channels = make_event_listener();
  model::blocks::BlockList* list = nullptr;
  std::unique_ptr<model::TerminalModel> model;
  model::ansi::Processor processor;
  model::ansi::DiscardingReplyWriter replies;

  Session(std::size_t blocks, std::size_t lines) {
    const model::grid::GridSize size{40, 120, 8, 16};
    auto owned = std::make_unique<model::blocks::BlockList>(
        model::block::BlockOptions{.size = size, .max_scroll_limit = 10000},
        model::block::BlockEvents::from_listener(channels.first, [](model::grid::GridEvent) {}));
    list = owned.get();
    model = std::make_unique<model::TerminalModel>(channels.first, model::TerminalModelOptions{size}, std::move(owned), list);
    std::lock_guard guard(model->lock());
    list->command_finished({0, "bootstrap"});
    list->set_bootstrap_stage(model::BootstrapStage::Bootstrapped);
    std::string output;
    for (std::size_t l = 0; l < lines; ++l) output += std::to_string(l) + "\r\n";
    for (std::size_t b = 0; b < blocks; ++b) {
      list->precmd({.pwd = "/home/me"});
      processor.advance(*model, "\x1b]133;A\x07$ \x1b]133;B\x07", replies);
      list->cache_prompt_and_start_active_block();
      const std::string command = "cmd" + std::to_string(b);
      processor.advance(*model, command + "\r\n", replies);
      list->preexec({command});
      processor.advance(*model, output, replies);
      list->command_finished({0, "next"});
    }
    list->precmd({.pwd = "/home/me"});
    processor.advance(*model, "\x1b]133;A\x07$ \x1b]133;B\x07", replies);
  }
};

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
