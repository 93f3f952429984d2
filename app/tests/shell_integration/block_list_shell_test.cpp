#include <gtest/gtest.h>

#include <algorithm>

#include "shell_session.h"
#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"

namespace {

using kivo::terminal::ShellType;
using kivo::test::ShellSession;
using namespace kivo::terminal::model;
using blocks::BlockList;
using block::Block;
using block::BlockState;

std::string output_text(const Block& block) {
  const grid::GridHandler& grid = block.output_grid().grid();
  std::string text;
  for (std::uint64_t r = 0; r <= grid.cursor_absolute_row(); ++r) {
    text += grid.row_text(r, 0, grid.columns() - 1, true, {}).value_or("") + "\n";
  }
  return text;
}

// A real shell's output, with its hooks, through the processor into the terminal model and the
// block list: each command becomes one block with its command, exit code and directory.
class BlockListWithShell : public testing::TestWithParam<ShellType> {};

TEST_P(BlockListWithShell, CommandsBecomeBlocks) {
  auto [listener, receivers] = kivo::terminal::make_event_listener();
  const grid::GridSize size{40, 120, 8, 16};
  auto list = std::make_unique<BlockList>(block::BlockOptions{.size = size, .max_scroll_limit = 10'000},
                                         block::BlockEvents::from_listener(listener, [](grid::GridEvent) {}));
  BlockList& block_list = *list;
  TerminalModel model(listener, TerminalModelOptions{size}, std::move(list), &block_list);
  ansi::Processor processor;
  ansi::DiscardingReplyWriter writer;

  ShellSession shell(GetParam());
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 2));
  for (const char* command : {"echo hi\n", "false\n", "cd /tmp\n", "for i in 1 2; do\necho line$i\ndone\n"}) {
    const std::size_t precmds = shell.count("Precmd");
    shell.type(command);
    ASSERT_TRUE(shell.wait_for_hooks("Precmd", precmds + 1)) << shell.raw_output();
  }
  {
    std::lock_guard guard(model.lock());
    processor.advance(model, shell.raw_output(), writer);
  }

  const auto& all = block_list.blocks();
  std::vector<const Block*> user;
  for (const Block& block : all) {
    if (block.bootstrap_stage() == BootstrapStage::PostBootstrapPrecmd && block.state() == BlockState::DoneWithExecution) {
      user.push_back(&block);
    }
  }
  ASSERT_EQ(user.size(), 4u);
  EXPECT_EQ(user[0]->command_text(), "echo hi");
  EXPECT_EQ(user[0]->exit_code(), 0);
  EXPECT_NE(output_text(*user[0]).find("hi"), std::string::npos) << output_text(*user[0]);
  EXPECT_EQ(user[0]->pwd, shell.home());
  EXPECT_EQ(user[1]->command_text(), "false");
  EXPECT_EQ(user[1]->exit_code(), 1);
  EXPECT_EQ(user[2]->command_text(), "cd /tmp");
  EXPECT_EQ(user[3]->pwd, "/tmp");
  EXPECT_NE(output_text(*user[3]).find("line2"), std::string::npos);
  // The active block waits at the next prompt; the index holds one item per block.
  EXPECT_EQ(all.back().state(), BlockState::BeforeExecution);
  EXPECT_EQ(block_list.heights().block_count(), all.size());
  EXPECT_EQ(block_list.bootstrap_stage(), BootstrapStage::PostBootstrapPrecmd);
  EXPECT_EQ(block_list.block_by_id(all.back().id()), &all.back());
}

// Output of a background job that arrives while the shell waits at its prompt goes into a
// background block placed before the active block, not into the next command's block.
TEST(BlockListWithShellBackground, BackgroundOutputLandsBeforeTheActiveBlockAndClearLeavesAGap) {
  auto [listener, receivers] = kivo::terminal::make_event_listener();
  const grid::GridSize size{40, 120, 8, 16};
  auto list = std::make_unique<BlockList>(block::BlockOptions{.size = size, .max_scroll_limit = 10'000},
                                         block::BlockEvents::from_listener(listener, [](grid::GridEvent) {}));
  BlockList& block_list = *list;
  TerminalModel model(listener, TerminalModelOptions{size}, std::move(list), &block_list);
  ansi::Processor processor;
  ansi::DiscardingReplyWriter writer;

  // zsh marks its prompt in both prompt modes, which is what tells the list the prompt is done.
  ShellSession shell(ShellType::Zsh);
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 2));
  shell.type("(sleep 0.5; echo bg_done) &\n");
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 3));
  ASSERT_TRUE(shell.read_until([&] { return shell.trailing_text().find("bg_done") != std::string::npos; }));
  shell.type("echo after\n");
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 4));
  shell.type("clear\n");
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 5));
  {
    std::lock_guard guard(model.lock());
    block_list.set_pending_gap_height(30);
    processor.advance(model, shell.raw_output(), writer);
  }
  // `clear` leaves a waterfall gap below the active block instead of erasing the blocks.
  ASSERT_TRUE(block_list.heights().active_gap());
  EXPECT_GT(block_list.heights().active_gap()->height, 0);
  EXPECT_LE(block_list.heights().active_gap()->height, 30);
  const auto& all = block_list.blocks();
  const auto after = std::find_if(all.begin(), all.end(), [](const Block& b) { return b.command_text() == "echo after"; });
  ASSERT_NE(after, all.end());
  ASSERT_NE(after, all.begin());
  const Block& background = *(after - 1);
  EXPECT_EQ(background.state(), BlockState::Background);
  EXPECT_NE(output_text(background).find("bg_done"), std::string::npos) << output_text(background);
  EXPECT_EQ(output_text(*after).find("bg_done"), std::string::npos);
  EXPECT_TRUE(background.output_grid().finished());
  EXPECT_EQ(block_list.heights().block_count(), all.size());
}

INSTANTIATE_TEST_SUITE_P(Shells, BlockListWithShell, testing::Values(ShellType::Bash, ShellType::Zsh),
                         [](const auto& info) { return std::string(kivo::terminal::short_name(info.param)); });

}  // namespace
