// The finished block's header: its duration label and which blocks get one, over headless
// sessions of finished commands.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/terminal_model.h"
#include "context_chips/prompt_snapshot.h"
#include "terminal/model/block/serialized_block.h"
#include "terminal/view/block_header.h"

namespace kivo::terminal::view {
namespace {

TEST(BlockDuration, LabelsFollowTheMinuteAndHourForms) {
  struct Case {
    std::int64_t seconds;
    std::int32_t nanos;
    const char* label;
  };
  const Case cases[] = {
      {0, 12'000'000, " (0.012s)"},
      {1, 500'000'000, " (1.5s)"},
      {2, 0, " (2s)"},
      // Milliseconds are cut, not rounded.
      {0, 999'999, " (0s)"},
      {59, 999'000'000, " (59.999s)"},
      {60, 0, " (1m 0.00s)"},
      {65, 250'000'000, " (1m 5.25s)"},
      {3599, 999'000'000, " (59m 60.00s)"},
      {3600, 0, " (1h 0s)"},
      {3660, 0, " (1h 1m 0s)"},
      // The hour forms round the seconds, so a figure of 60 can show.
      {3779, 700'000'000, " (1h 2m 60s)"},
      {3601, 500'000'000, " (1h 2s)"},
      {90061, 0, " (25h 1m 1s)"},
      // Negative: the seconds-only form with the signed total.
      {-2, 0, " (-2s)"},
      {-2, 500'000'000, " (-1.5s)"},
      {-120, 0, " (-120s)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_block_duration(c.seconds, c.nanos), c.label) << c.seconds << " s " << c.nanos << " ns";
  }
}

// Finished commands and a fresh prompt, the shell's own prompt honoured or not.
struct Session {
  std::pair<EventListener, EventListenerReceivers> channels = make_event_listener();
  model::blocks::BlockList* list = nullptr;
  std::unique_ptr<model::TerminalModel> model;
  model::ansi::Processor processor;
  model::ansi::DiscardingReplyWriter replies;

  explicit Session(bool honor_ps1) {
    const model::grid::GridSize size{40, 120, 8, 16};
    auto owned = std::make_unique<model::blocks::BlockList>(
        model::block::BlockOptions{.size = size, .max_scroll_limit = 10000, .honor_ps1 = honor_ps1},
        model::block::BlockEvents::from_listener(channels.first, [](model::grid::GridEvent) {}));
    list = owned.get();
    model = std::make_unique<model::TerminalModel>(channels.first, model::TerminalModelOptions{size}, std::move(owned), list);
    std::lock_guard guard(model->lock());
    // A login message printed while the shell is being set up; then, as the shell reports it,
    // bootstrapped, and the bootstrap command ends.
    list->set_bootstrap_stage(model::BootstrapStage::KivoInput);
    list->command_finished({0, "script"});
    processor.advance(*model, "Welcome to this machine\r\nSecond line\r\nThird line\r\n", replies);
    list->set_bootstrap_stage(model::BootstrapStage::Bootstrapped);
    list->command_finished({0, "bootstrap"});
    for (const std::string command : {"echo \u65e5\u672c hello", "false"}) {
      prompt();
      list->cache_prompt_and_start_active_block();
      processor.advance(*model, command + "\r\n", replies);
      list->preexec({command});
      processor.advance(*model, "out\r\n", replies);
      list->command_finished({command == "false" ? 1 : 0, "next"});
    }
    prompt();
  }
  void prompt() {
    list->precmd({.pwd = "/home/me"});
    processor.advance(*model, "\x1b]133;A\x07me$ \x1b]133;B\x07", replies);
  }
};

// Finished blocks get a header; the block at the prompt and blocks that show the shell's own
// prompt do not. The duration label sits after the command on its row, past its wide characters.
TEST(BlockHeader, OnlyFinishedBlocksDrawingTheAppsPromptGetOne) {
  for (const bool honor_ps1 : {false, true}) {
    SCOPED_TRACE(honor_ps1 ? "shell's prompt" : "app's prompt");
    Session s(honor_ps1);
    std::lock_guard guard(s.model->lock());
    const auto& blocks = s.list->blocks();
    ASSERT_GE(blocks.size(), 4u);
    const auto& active = blocks.back();
    EXPECT_FALSE(shows_block_header(active));
    // The login message is no command the user ran.
    EXPECT_FALSE(shows_block_header(blocks[blocks.size() - 4]));
    for (std::size_t i = blocks.size() - 3; i + 1 < blocks.size(); ++i) {
      const auto& block = blocks[i];
      ASSERT_EQ(block.state(), model::block::BlockState::DoneWithExecution) << block.command_text();
      EXPECT_EQ(shows_block_header(block), !honor_ps1) << block.command_text();
      if (honor_ps1) continue;
      const BlockHeaderContent content = block_header_content(block);
      // In cells: the two wide characters take two each.
      EXPECT_EQ(content.command_end_column, block.command_text() == "false" ? 5u : 15u);
      // The command's row lies below the prompt row, never on it.
      EXPECT_GE(content.command_row, 1.0);
      EXPECT_DOUBLE_EQ(content.command_row + block.banner_height() + block.padding_top_height(), block.command_grid_top());
      const auto run = block_run_time(block);
      ASSERT_TRUE(run);
      EXPECT_EQ(content.duration.empty(), run->count() <= 0);
    }
  }
}

// The kept prompt is spaced as the live chip row shows it: the git branch and the dirty count
// stand a space apart, a Subversion branch and its count stay joined.
TEST(BlockHeader, ThePromptSpacesTheBranchAndDirtyCountAsTheLivePromptDoes) {
  Session s(false);
  std::lock_guard guard(s.model->lock());
  using context_chips::ChipKind;
  // The header's prompt line of a finished block that kept these chips.
  const auto header_prompt = [&](std::vector<context_chips::ChipResult> chips) {
    const std::string id = s.list->blocks()[s.list->blocks().size() - 2].id();
    const context_chips::PromptSnapshot snapshot{std::move(chips)};
    EXPECT_TRUE(s.list->set_prompt_snapshot(id, snapshot.to_block_snapshot()));
    for (const auto& block : s.list->blocks()) {
      if (block.id() == id && block.prompt_snapshot) return context_chips::line_text(block_header_prompt(block, nullptr, {}));
    }
    return std::string("no block kept the prompt");
  };
  EXPECT_EQ(header_prompt({{context_chips::chip(ChipKind::WorkingDirectory), "~/repo", {}},
                           {context_chips::chip(ChipKind::ShellGitBranch), "main", {}},
                           {context_chips::chip(ChipKind::GitDirtyFiles), "2", {}}}),
            "~/repo git:(main) \u00B12");
  EXPECT_EQ(header_prompt({{context_chips::chip(ChipKind::SvnBranch), "trunk", {}},
                           {context_chips::chip(ChipKind::SvnDirtyItems), "1", {}}}),
            "svn:(trunk)\u00B11");
}

// The run time's tooltip: when the block started and when it completed, in the offset each was
// taken in; a block still running has only its start; past the list's end there is nothing.
TEST(BlockHeader, TheTimeTooltipTellsWhenTheBlockStartedAndCompleted) {
  Session s(false);
  std::lock_guard guard(s.model->lock());
  const std::size_t index = s.list->blocks().size() - 2;
  const auto& block = s.list->blocks()[index];
  ASSERT_TRUE(block.start_ts() && block.completed_ts());
  // The texts follow the block's own times.
  const auto text = block_time_tooltip_text(*s.list, index);
  EXPECT_TRUE(text.starts_with("Started at: ")) << text;
  EXPECT_NE(text.find("\nCompleted at: "), std::string::npos) << text;
  EXPECT_EQ(block_time_tooltip_text(*s.list, s.list->blocks().size()), "");

  // 2027-01-01 08:01:30 UTC was a Friday; two hours ahead, and a quarter past noon.
  using namespace std::chrono;
  const auto at = [](sys_days day, minutes time, std::int32_t offset) {
    return model::block::LocalDateTime{time_point_cast<microseconds>(day + time), offset};
  };
  struct Case {
    model::block::LocalDateTime start;
    std::optional<model::block::LocalDateTime> completed;
    const char* text;
  };
  const Case cases[] = {
      {at(2027y / January / 1, 8h + 1min, 0), at(2027y / January / 1, 8h + 3min, 0),
       "Started at: Fri Jan 1 at 8:01 AM\nCompleted at: Fri Jan 1 at 8:03 AM"},
      {at(2027y / January / 1, 23h + 59min, 7200), std::nullopt, "Started at: Sat Jan 2 at 1:59 AM"},
      {at(2026y / December / 31, 12h + 15min, 0), at(2026y / December / 31, 24h, 0),
       "Started at: Thu Dec 31 at 12:15 PM\nCompleted at: Fri Jan 1 at 12:00 AM"},
  };
  for (const auto& c : cases) {
    model::block::SerializedBlock record;
    record.id = "restored-" + std::to_string(s.list->blocks().size());
    record.stylized_command = "echo hi";
    record.did_execute = true;
    record.start_ts = c.start;
    record.completed_ts = c.completed;
    s.list->restore_block(record, model::BootstrapStage::RestoreBlocks, s.processor);
    EXPECT_EQ(block_time_tooltip_text(*s.list, s.list->blocks().size() - 1), c.text);
  }
}

}  // namespace
}  // namespace kivo::terminal::view
