#include <gtest/gtest.h>

#include "terminal_grid/block_fixture.h"
#include "terminal/model/block/serialized_block.h"
#include "terminal/shared_session/viewer/load_scrollback.h"

namespace kivo::terminal::shared_session::viewer {
namespace {

using model::block::testing::BlockHarness;

std::string finished_block_json(std::string_view command, std::string_view output) {
  BlockHarness h;
  model::block::Block block = h.make(model::BootstrapStage::PostBootstrapPrecmd);
  model::block::testing::run_command(block, command, output);
  block.finish(0);
  return model::block::SerializedBlock::from_block(block).to_json();
}

TEST(SharedScrollback, ReadableBlocksBecomeScrollbackInOrderAndTheViewsFollow) {
  auto [listener, receivers] = make_event_listener();
  auto owned = std::make_unique<model::blocks::BlockList>(
      model::block::BlockOptions{.size = {24, 80, 8, 16}, .max_scroll_limit = 1000}, model::block::BlockEvents{});
  model::blocks::BlockList& blocks = *owned;
  model::TerminalModel terminal(listener, model::TerminalModelOptions{{24, 80, 8, 16}}, std::move(owned), &blocks);

  const SharedScrollback scrollback{
      {finished_block_json("echo one", "one"), "{not a block", finished_block_json("echo two", "two")}, true};
  std::vector<std::string> order;
  const ViewerViews views{[&] { order.push_back("input"); }, [&] { order.push_back("terminal"); }};
  const std::size_t before = blocks.blocks().size();
  ViewerProcessing processing = load_shared_scrollback(terminal, blocks, listener, scrollback, views);

  std::vector<std::string> commands;
  for (std::size_t i = before; i < blocks.blocks().size(); ++i) commands.push_back(blocks.blocks()[i].command_text());
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[0], "echo one");
  EXPECT_EQ(commands[1], "echo two");
  EXPECT_TRUE(terminal.is_alt_screen_active());
  EXPECT_TRUE(receivers.wakeups.try_recv().has_value());
  EXPECT_EQ(order, (std::vector<std::string>{"input", "terminal"}));
  EXPECT_EQ(processing.model, &terminal);

  // Views that have gone are skipped.
  EXPECT_NO_THROW(load_shared_scrollback(terminal, blocks, listener, SharedScrollback{}, ViewerViews{}));
}

}  // namespace
}  // namespace kivo::terminal::shared_session::viewer
