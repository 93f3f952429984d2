// The active block's output filter and shell host, driven through the real processor.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "support/block_session.h"
#include "terminal/model/blocks/completion_summary.h"

namespace {

using namespace kivo::terminal::model;
using blocks::BlockList;
using kivo::terminal::ShellType;

struct Session : kivo::test::BlockSession {
  explicit Session(std::uint64_t max_scroll_limit = 1000)
      : BlockSession(block::BlockOptions{.size = {24, 80, 8, 16}, .max_scroll_limit = max_scroll_limit},
                     // The show delay passes at once: running blocks show their frame.
                     [](auto, auto shown) { shown(); }) {
    bootstrap("$ ");
  }
  // A running command that has printed `output` and is past its first 50 ms.
  void start(std::string_view command, std::string_view output) {
    BlockSession::start(command);
    feed(output);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
  }
  std::size_t active() const { return list.blocks().size() - 1; }
  // What the height index holds for the active block (nothing follows it).
  double indexed_active_height() const {
    return list.heights().tree().summary().height - list.heights().block_top(active());
  }
  std::uint64_t displayed_rows() const {
    const auto& filter = list.active_block().output_grid().grid().filter();
    return filter ? filter->displayed.displayed_row_count() : 0;
  }
};

block::BlockFilterSettings filter_for(std::string query) {
  return {.query = std::move(query), .is_case_sensitive = true, .enabled = true};
}

// Once output scrolls past the scroll limit, rows drop off the top of the running block's grid;
// the refilter recomputes the displayed rows from what is left, as a fresh filter would.
TEST(ActiveBlockFilter, RefilterAfterDroppedRowsMatchesAFreshFilter) {
  Session s(/*max_scroll_limit=*/10);
  s.start("make", "");
  s.list.set_block_filter(s.active(), filter_for("a"));
  std::string output;
  for (int i = 0; i < 60; ++i) output += (i % 3 == 0 ? "a" : "b") + std::to_string(i) + "\r\n";
  s.feed(output);
  const grid::GridHandler& grid = s.list.active_block().output_grid().grid();
  ASSERT_GT(grid.dropped_rows(), 0u);

  s.list.refilter_active_block();
  grid::GridHandler fresh = grid;
  fresh.set_filter(grid.filter()->pattern, grid.filter()->context_lines, grid.filter()->inverted);
  EXPECT_EQ(grid.filter()->displayed.ranges(), fresh.filter()->displayed.ranges());
  EXPECT_EQ(s.indexed_active_height(), s.list.active_block().height_in_lines());
}

// A filter that shortens the active block, then output that brings the block back to its
// unfiltered height: the index must follow, not keep the filtered height.
TEST(ActiveBlockFilter, IndexFollowsTheActiveBlockBackToItsEarlierHeight) {
  Session s;
  s.start("make", "a1\r\nb1\r\nb2\r\n");
  const double unfiltered = s.list.active_block().height_in_lines();
  s.list.set_block_filter(s.active(), filter_for("a"));
  ASSERT_LT(s.list.active_block().height_in_lines(), unfiltered);
  ASSERT_EQ(s.indexed_active_height(), s.list.active_block().height_in_lines());

  for (int i = 2; i < 10 && s.list.active_block().height_in_lines() < unfiltered; ++i) {
    s.feed("a" + std::to_string(i) + "\r\n");
    ASSERT_EQ(s.indexed_active_height(), s.list.active_block().height_in_lines()) << "after line a" << i;
  }
  EXPECT_EQ(s.list.active_block().height_in_lines(), unfiltered);
}

// Every shell kind marks all four grids as having a host, zsh (kind 0) included; a restored
// record does the same.
TEST(ActiveBlockShellHost, EveryShellKindMarksAllFourGrids) {
  for (ShellType kind : {ShellType::Zsh, ShellType::Bash, ShellType::Fish, ShellType::PowerShell}) {
    Session s;
    const block::Block& before = s.list.active_block();
    EXPECT_FALSE(before.output_grid().has_shell_host());
    s.list.set_active_block_shell_host({"me", "box", kind});
    const block::Block& block = s.list.active_block();
    ASSERT_EQ(block.shell_host, (block::ShellHost{"me", "box", kind}));
    for (const block::BlockGrid* grid :
         {&block.prompt_grid(), &block.command_grid(), &block.rprompt_grid(), &block.output_grid()}) {
      EXPECT_TRUE(grid->has_shell_host()) << kivo::terminal::short_name(kind);
    }
  }

  Session s;
  block::SerializedBlock record;
  record.id = "saved";
  record.shell_host = block::ShellHost{"me", "box", ShellType::Zsh};
  ansi::Processor replay;
  s.list.restore_block(record, BootstrapStage::PostBootstrapPrecmd, replay);
  EXPECT_TRUE(s.list.active_block().output_grid().has_shell_host());
  EXPECT_TRUE(s.list.active_block().command_grid().has_shell_host());
}

// A block the terminal starts for its own command is in-band from that moment: hidden before the
// shell's Preexec arrives, still in-band after a Preexec whose text has no generator prefix, and
// its CommandFinished brings the count back to zero.
TEST(InBandCommandBlock, MarkedWhenStartedWhateverThePreexecSays) {
  Session s;
  s.list.start_in_band_command_block();
  EXPECT_EQ(s.list.in_band_command_count(), 1u);
  EXPECT_TRUE(s.list.active_block().is_in_band_command());
  EXPECT_TRUE(s.list.active_block().is_hidden());

  s.feed("git status --porcelain\r\n");
  s.list.preexec({"git status --porcelain"});
  EXPECT_TRUE(s.list.active_block().is_in_band_command());
  s.feed(" M file\r\n");
  EXPECT_EQ(s.list.command_finished({0, "next"}), CommandType::InBandCommand);
  EXPECT_EQ(s.list.in_band_command_count(), 0u);
  EXPECT_FALSE(s.list.active_block().is_in_band_command());
}

// The report of a finished command, sent at the next prompt of a bootstrapped session, measures
// the time from the shell's CommandFinished to that prompt; a prompt redrawn without a
// CommandFinished before it measures nothing.
TEST(AfterBlockCompleted, UserBlocksCarryTheDelayToTheNextPrompt) {
  auto reports = [](const Session& s) {
    std::vector<terminal_event::AfterBlockCompleted> out;
    for (const TerminalEvent& e : s.events) {
      if (const auto* r = std::get_if<terminal_event::AfterBlockCompleted>(&e)) out.push_back(*r);
    }
    return out;
  };
  Session s;
  const auto at_bootstrap = reports(s);

  s.list.cache_prompt_and_start_active_block();
  s.feed("echo hi\r\n");
  s.list.preexec({"echo hi"});
  s.feed("hi\r\n");
  const std::string ran = s.list.active_block().id();
  s.list.command_finished({0, "next"});
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  s.list.precmd({.pwd = "/home/me"});
  const auto after = reports(s);
  ASSERT_EQ(after.size(), at_bootstrap.size() + 1);
  const auto& report = after.back();
  EXPECT_EQ(report.block_id, ran);
  ASSERT_TRUE(report.precmd_delay.has_value());
  EXPECT_GE(*report.precmd_delay, std::chrono::milliseconds(2));
  ASSERT_TRUE(report.summary && report.summary->user_command);
  EXPECT_EQ(report.summary->user_command->command, "echo hi");

  s.list.precmd({.pwd = "/home/me"});
  const auto again = reports(s);
  if (again.size() > after.size()) {
    EXPECT_FALSE(again.back().precmd_delay.has_value());
  }
}

// A shared-session viewer resizes without reflow: rows keep the sharer's breaks.
TEST(BlockListResize, WithoutReflowRowsKeepTheirBreaks) {
  const std::string long_line(70, 'x');
  for (const bool reflow : {true, false}) {
    Session s;
    s.start("cat", long_line + "\r\n");
    const std::uint64_t before = s.list.active_block().output_grid().content_lines();
    const grid::GridSize narrow{24, 40, 8, 16};
    if (reflow) {
      s.list.resize(narrow);
    } else {
      s.list.resize_without_reflow(narrow);
    }
    const auto& output = s.list.active_block().output_grid();
    EXPECT_EQ(output.grid().columns(), 40u);
    if (reflow) {
      EXPECT_EQ(output.content_lines(), before + 1);  // the 70 columns wrap onto a second row
    } else {
      EXPECT_EQ(output.content_lines(), before);
    }
    EXPECT_EQ(s.indexed_active_height(), s.list.active_block().height_in_lines());
  }
}

// A running block counts the row its program waits on once something is written there (a
// REPL's prompt at the bottom of the view stays in sight), but not an empty row after a newline.
TEST(ActiveBlockHeight, TheRowAProgramWaitsOnCountsOnceWrittenTo) {
  const struct {
    const char* output;
    std::uint64_t rows;
  } cases[] = {
      {"a\r\n", 1}, {"a\r\n>>> ", 2}, {"a\r\n>>> b\r\n", 2}, {"a\r\n>>> b\r\n>>> ", 3}, {"abc", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.output)));
    Session s;
    s.start("python3", c.output);
    s.list.after_bytes_processed(c.output);
    EXPECT_EQ(s.list.active_block().output_grid().content_lines(), c.rows);
    EXPECT_EQ(s.indexed_active_height(), s.list.active_block().height_in_lines());
  }
}

// A new width rewraps finished blocks as well as the active one, and widening joins the rows again.
TEST(BlockListResize, FinishedBlocksRewrapWithTheActiveOne) {
  const std::string long_line(70, 'x');
  Session s;
  s.start("cat", long_line + "\r\n");
  s.list.command_finished({0, "cat-done"});
  s.prompt("$ ");
  const std::size_t finished = s.active() - 1;
  const auto finished_rows = [&] { return s.list.blocks()[finished].output_grid().content_lines(); };
  const std::uint64_t before = finished_rows();

  s.list.resize(grid::GridSize{24, 40, 8, 16});
  EXPECT_EQ(s.list.blocks()[finished].output_grid().grid().columns(), 40u);
  EXPECT_EQ(finished_rows(), before + 1);
  EXPECT_EQ(s.list.heights().block_top(finished + 1) - s.list.heights().block_top(finished),
            s.list.blocks()[finished].height_in_lines());

  s.list.resize(grid::GridSize{24, 80, 8, 16});
  EXPECT_EQ(finished_rows(), before);
}

}  // namespace
