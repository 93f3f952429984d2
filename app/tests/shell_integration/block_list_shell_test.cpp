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

// How commands reach the shell: from the input, as a pane sends them (the active block is
// started, its prompt cached, before the command is written), or typed straight into the pty
// (typeahead while a command runs, or keys typed before the input takes them), where the
// list knows the command only from the shell's echo at its prompt.
enum class Typing { FromInput, IntoThePty };

std::string_view typing_name(Typing typing) { return typing == Typing::FromInput ? "FromInput" : "IntoThePty"; }

// Drives the model the way a pane does: output is processed as it arrives.
class PaneDriver {
 public:
  PaneDriver(ShellSession& shell, TerminalModel& model, BlockList& block_list, Typing typing)
      : shell_(shell), model_(model), block_list_(block_list), typing_(typing) {}

  void feed() {
    std::lock_guard guard(model_.lock());
    const std::string& raw = shell_.raw_output();
    processor_.advance(model_, std::string_view(raw).substr(fed_), writer_);
    fed_ = raw.size();
  }

  void run(std::string_view command) {
    if (typing_ == Typing::IntoThePty) {
      // At once: keys that reach the shell before its line editor reads are echoed twice.
      shell_.type(command);
      return;
    }
    // A person submits from the input once the prompt shows; by then the line editor reads.
    shell_.read_until([&] {
      const std::string& raw = shell_.raw_output();
      const std::size_t reading = raw.rfind("\x1b[?2004h");
      const std::size_t hook = raw.rfind("\x1bP$");
      return reading != std::string::npos && (hook == std::string::npos || reading > hook);
    });
    feed();
    {
      std::lock_guard guard(model_.lock());
      block_list_.cache_prompt_and_start_active_block();
    }
    shell_.type(command);
  }

 private:
  ShellSession& shell_;
  TerminalModel& model_;
  BlockList& block_list_;
  Typing typing_;
  ansi::Processor processor_;
  ansi::DiscardingReplyWriter writer_;
  std::size_t fed_ = 0;
};

struct ShellAndTyping {
  ShellType shell;
  Typing typing;
};

std::string case_name(const testing::TestParamInfo<ShellAndTyping>& info) {
  return std::string(kivo::terminal::short_name(info.param.shell)) + "_" + std::string(typing_name(info.param.typing));
}

// A real shell's output, with its hooks, through the processor into the terminal model and the
// block list: each command becomes one block with its command, exit code and directory.
class BlockListWithShell : public testing::TestWithParam<ShellAndTyping> {};

TEST_P(BlockListWithShell, CommandsBecomeBlocks) {
  auto [listener, receivers] = kivo::terminal::make_event_listener();
  const grid::GridSize size{40, 120, 8, 16};
  auto list = std::make_unique<BlockList>(block::BlockOptions{.size = size, .max_scroll_limit = 10'000},
                                         block::BlockEvents::from_listener(listener, [](grid::GridEvent) {}));
  BlockList& block_list = *list;
  TerminalModel model(listener, TerminalModelOptions{size}, std::move(list), &block_list);

  ShellSession shell(GetParam().shell);
  PaneDriver pane(shell, model, block_list, GetParam().typing);
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 2));
  for (const char* command : {"echo hi\n", "false\n", "cd /tmp\n", "for i in 1 2; do\necho line$i\ndone\n"}) {
    const std::size_t precmds = shell.count("Precmd");
    pane.run(command);
    ASSERT_TRUE(shell.wait_for_hooks("Precmd", precmds + 1)) << shell.raw_output();
  }
  pane.feed();

  const auto& all = block_list.blocks();
  std::vector<const Block*> user;
  for (const Block& block : all) {
    if (block.bootstrap_stage() == BootstrapStage::PostBootstrapPrecmd && block.state() == BlockState::DoneWithExecution) {
      user.push_back(&block);
    }
  }
  ASSERT_EQ(user.size(), 4u);
  // Typed into the pty right after the prompt hook, the keys are echoed once by the terminal
  // (the line editor is not yet reading) and once more by the line editor: the command is the
  // line editor's echo alone.
  EXPECT_EQ(user[0]->command_text(), "echo hi");
  EXPECT_EQ(user[0]->exit_code(), 0);
  EXPECT_NE(output_text(*user[0]).find("hi"), std::string::npos) << output_text(*user[0]);
  EXPECT_EQ(user[0]->pwd, shell.home());
  EXPECT_EQ(user[1]->command_text(), "false");
  EXPECT_EQ(user[1]->exit_code(), 1);
  EXPECT_EQ(user[2]->command_text(), "cd /tmp");
  // The shell shows the continued lines after its secondary prompt. zsh reports the lines it ran
  // as typed, and the header (the grid that draws it) holds that text; bash reports them joined
  // into one line, and its command keeps what the shell showed.
  const bool zsh = GetParam().shell == ShellType::Zsh;
  const std::string ran = zsh ? "for i in 1 2; do\necho line$i\ndone" : "for i in 1 2; do\n> echo line$i\n> done";
  EXPECT_EQ(user[3]->command_text(), ran);
  EXPECT_EQ(user[3]->command_text({.obfuscate_secrets = false}), ran);
  EXPECT_EQ(user[3]->command_text({}, 1), zsh ? "echo line$i\ndone" : "> echo line$i\n> done");
  const auto& grid = user[3]->command_grid().grid();
  const std::uint64_t rows = user[3]->command_grid().content_lines();
  EXPECT_NE(grid.text_in_rows({0, 0}, {rows - 1, grid.columns() - 1}, {}).find(ran), std::string::npos);
  // Every line of the command is drawn bold, the continued ones as the first.
  for (const std::string_view word : {"for", "echo", "done"}) {
    for (std::uint64_t r = 0; r < rows; ++r) {
      const std::string text = grid.row_text(r, 0, grid.columns() - 1, true, {}).value_or("");
      const std::size_t at = text.find(word);
      if (at == std::string::npos) continue;
      const auto row = grid.row(r);
      EXPECT_TRUE((*row)[at].flags & kivo_terminal::model::grid::flags::BOLD) << word << " in " << text;
    }
  }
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
class BlockListWithShellBackground : public testing::TestWithParam<Typing> {};

TEST_P(BlockListWithShellBackground, BackgroundOutputLandsBeforeTheActiveBlockAndClearLeavesAGap) {
  auto [listener, receivers] = kivo::terminal::make_event_listener();
  const grid::GridSize size{40, 120, 8, 16};
  auto list = std::make_unique<BlockList>(block::BlockOptions{.size = size, .max_scroll_limit = 10'000},
                                         block::BlockEvents::from_listener(listener, [](grid::GridEvent) {}));
  BlockList& block_list = *list;
  TerminalModel model(listener, TerminalModelOptions{size}, std::move(list), &block_list);
  block_list.set_pending_gap_height(30);

  // zsh marks its prompt in both prompt modes, which is what tells the list the prompt is done.
  ShellSession shell(ShellType::Zsh);
  PaneDriver pane(shell, model, block_list, GetParam());
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 2));
  pane.run("(sleep 0.5; echo bg_done) &\n");
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 3));
  // The job's output, then zsh's notice that it is done, after which zsh draws its prompt again.
  ASSERT_TRUE(shell.read_until([&] { return shell.trailing_text().find("+ done") != std::string::npos; }));
  pane.run("echo after\n");
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 4));
  pane.run("clear\n");
  ASSERT_TRUE(shell.wait_for_hooks("Precmd", 5));
  pane.feed();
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

INSTANTIATE_TEST_SUITE_P(Shells, BlockListWithShell,
                         testing::Values(ShellAndTyping{ShellType::Bash, Typing::FromInput},
                                         ShellAndTyping{ShellType::Bash, Typing::IntoThePty},
                                         ShellAndTyping{ShellType::Zsh, Typing::FromInput},
                                         ShellAndTyping{ShellType::Zsh, Typing::IntoThePty}),
                         case_name);
INSTANTIATE_TEST_SUITE_P(Typing, BlockListWithShellBackground, testing::Values(Typing::FromInput, Typing::IntoThePty),
                         [](const auto& info) { return std::string(typing_name(info.param)); });

}  // namespace
