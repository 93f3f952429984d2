// The block list driven as a shell drives it: bytes through the escape-sequence processor, hooks
// as the terminal model hands them on.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "features/feature_flag.h"
#include "support/block_session.h"
#include "terminal/model/ansi/base64.h"
#include "terminal/model/blocks/block_index_iter.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/blocks/block_text.h"
#include "terminal/model/blocks/completion_summary.h"
#include "terminal/model/blocks/cursor_keys.h"
#include "terminal/model/model_access.h"
#include "terminal/event_listener.h"

namespace {

using namespace kivo::terminal::model;
using blocks::Block;
using blocks::BlockList;
using blocks::BlockState;
using blocks::BlockHeightItem;
using blocks::height_item::RestoredSessionSeparator;
namespace height_item = blocks::height_item;

constexpr const char* kPromptStart = "\x1b]133;A\x07";
constexpr const char* kRPromptStart = "\x1b]133;P;k=r\x07";
constexpr const char* kPromptEnd = "\x1b]133;B\x07";

struct Session : kivo::test::BlockSession {
  explicit Session(bool honor_ps1 = false) : BlockSession(options(honor_ps1)) {}
  explicit Session(std::span<const blocks::RestoredItem> restored) : BlockSession(restored, options(false)) {}

  static block::BlockOptions options(bool honor_ps1) {
    return block::BlockOptions{.size = {24, 80, 8, 16}, .max_scroll_limit = 1000, .honor_ps1 = honor_ps1};
  }

  void bootstrap() { BlockSession::bootstrap("$"); }
  // Bootstrapped, one command run, then the screen cleared at the next prompt.
  void cleared_after_one_command(double gap_height) {
    bootstrap();
    run("echo a", "a\r\n", 0, "b-1");
    prompt("$");
    list.set_pending_gap_height(gap_height);
    list.clear_gap();
  }
  // A command sent from the input (the block starts as it is written to the shell), echoed, run,
  // printing `output` and finishing with `exit_code`.
  void run(std::string_view command, std::string_view output, std::int32_t exit_code, std::string next_id) {
    start(command);
    feed(output);
    list.command_finished({exit_code, std::move(next_id)});
  }

  template <class T>
  std::size_t count() const {
    std::size_t n = 0;
    for (const TerminalEvent& e : events) n += std::holds_alternative<T>(e) ? 1 : 0;
    return n;
  }
};

std::string text(const block::BlockGrid& grid) {
  if (grid.is_empty()) return {};
  return grid.grid().text_in_rows({0, 0}, grid.end_point(), {});
}

void expect_index_consistent(const BlockList& list) {
  ASSERT_EQ(list.heights().block_count(), list.blocks().size());
  for (std::size_t i = 0; i < list.blocks().size(); ++i) {
    EXPECT_EQ(list.blocks()[i].index(), i);
    EXPECT_EQ(list.block_by_id(list.blocks()[i].id()), &list.blocks()[i]);
  }
}

TEST(BlockList, CommandsBecomeBlocksThroughTheBootstrapStages) {
  Session s;
  ASSERT_EQ(s.list.blocks().size(), 1u);
  EXPECT_EQ(s.list.bootstrap_stage(), BootstrapStage::KivoInput);
  EXPECT_TRUE(s.list.active_block().header().started());

  s.bootstrap();
  s.run("echo hi", "hi\r\n", 0, "b-1");
  s.prompt("$");
  s.run("false", "", 1, "b-2");

  const auto& blocks = s.list.blocks();
  ASSERT_EQ(blocks.size(), 5u);
  EXPECT_EQ(blocks[0].bootstrap_stage(), BootstrapStage::KivoInput);
  EXPECT_EQ(blocks[1].bootstrap_stage(), BootstrapStage::ScriptExecution);
  const Block& echo = blocks[2];
  EXPECT_EQ(echo.bootstrap_stage(), BootstrapStage::PostBootstrapPrecmd);
  EXPECT_EQ(echo.state(), BlockState::DoneWithExecution);
  EXPECT_EQ(echo.command_text(), "echo hi");
  EXPECT_EQ(text(echo.output_grid()), "hi");
  EXPECT_EQ(text(echo.prompt_grid()), "$");
  EXPECT_EQ(echo.pwd, "/home/me");
  EXPECT_EQ(blocks[3].exit_code(), 1);
  EXPECT_EQ(blocks[4].id(), "b-2");
  EXPECT_EQ(blocks[4].state(), BlockState::BeforeExecution);
  EXPECT_GT(s.list.heights().tree().summary().height, 0);
  expect_index_consistent(s.list);
  // The second prompt reported the first user block as complete.
  EXPECT_GE(s.count<terminal_event::AfterBlockCompleted>(), 1u);
}

// The prompt marks pick the grids; a report request is answered once.
TEST(BlockList, PromptMarksRouteOutputAndRepliesToOneGridEach) {
  Session s(/*honor_ps1=*/true);
  s.bootstrap();
  s.list.precmd({.pwd = "/tmp"});
  s.feed(kPromptStart);
  s.feed("left\x1b[c");
  s.feed(kRPromptStart);
  s.feed("right");
  s.feed(kPromptEnd);
  const Block& active = s.list.active_block();
  EXPECT_EQ(text(active.prompt_grid()), "left");
  EXPECT_NE(text(active.command_grid()).find("left"), std::string::npos);
  EXPECT_EQ(text(active.rprompt_grid()), "right");
  EXPECT_EQ(s.replies.replies(), "\x1b[?62c");
  EXPECT_TRUE(active.output_grid().is_empty());
}

TEST(BlockList, OutputAtAnIdlePromptGoesToABackgroundBlockBeforeTheActiveOne) {
  Session s;
  s.bootstrap();
  // Cursor moves and line feeds alone do not make a block.
  s.feed("\r\x1b[2K\r\n\n");
  EXPECT_EQ(s.list.blocks().size(), 3u);
  s.feed("[1]+ Done\r\n");
  ASSERT_EQ(s.list.blocks().size(), 4u);
  s.feed("more\r\n");
  ASSERT_EQ(s.list.blocks().size(), 4u);
  EXPECT_EQ(s.count<terminal_event::BackgroundBlockStarted>(), 1u);

  const Block& background = s.list.blocks()[2];
  EXPECT_EQ(background.state(), BlockState::Background);
  EXPECT_EQ(text(background.output_grid()), "[1]+ Done\nmore");
  EXPECT_EQ(s.list.active_block().command_grid().grid().row_text(0, 0, 79, false, {}).value_or("x"), "\n");
  expect_index_consistent(s.list);

  // The next command closes the background block; its own output stays in its block.
  s.run("ls", "a b\r\n", 0, "b-2");
  EXPECT_TRUE(s.list.blocks()[2].output_grid().finished());
  EXPECT_EQ(text(s.list.blocks()[3].output_grid()), "a b");
  expect_index_consistent(s.list);
}

// Keys typed before the prompt was ready come back as echo at the idle prompt: they are the
// next command, not background output.
TEST(BlockList, MatchedTypeaheadBecomesTheActiveCommand) {
  Session s;
  s.bootstrap();
  s.list.early_output().push_typed(U"ls\r");
  s.feed("ls\r\n");
  EXPECT_EQ(s.list.blocks().size(), 3u);
  EXPECT_EQ(s.count<terminal_event::Typeahead>(), 4u);
  EXPECT_EQ(s.list.active_block().command_text(), "ls");
  EXPECT_TRUE(s.list.early_output().typeahead().empty());

  // Echo that does not match falls through to a background block; what was expected stays.
  s.list.early_output().push_typed(U"x");
  s.feed("y\r\n");
  EXPECT_EQ(s.list.blocks().size(), 4u);
  EXPECT_TRUE(s.list.early_output().expects_echo());
}

TEST(BlockList, WithReportedTypeaheadTheCommandIsRepairedFromTheBackgroundBlock) {
  for (const bool matching : {false, true}) {
    Session s;
    s.list.early_output().set_mode(matching ? blocks::TypeaheadMode::InputMatching : blocks::TypeaheadMode::ShellReported);
    s.bootstrap();
    s.feed("make");
    ASSERT_EQ(s.list.blocks().size(), 4u) << matching;
    s.list.preexec({"make"});
    if (matching) {
      EXPECT_EQ(s.list.blocks().size(), 4u);
      continue;
    }
    ASSERT_EQ(s.list.blocks().size(), 3u);
    EXPECT_EQ(s.list.active_block().command_text(), "make");
    EXPECT_EQ(s.list.active_block().state(), BlockState::Executing);
    expect_index_consistent(s.list);
  }
}

// Idle output before the shell draws its prompt, or before its line editor first starts
// reading, is not the echo of the next command: keys the terminal echoed before the line editor
// read them come back once more from the line editor, and only that echo is the command.
TEST(BlockList, OnlyEchoAfterThePromptIsRepairedIntoTheCommand) {
  for (const char* ready : {"\x1b]133;A\x07$ \x1b]133;B\x07\x1b[?2004h", "\x1b[?2004h"}) {
    SCOPED_TRACE(ready);
    Session s;
    s.list.early_output().set_mode(blocks::TypeaheadMode::ShellReported);
    s.bootstrap();
    s.events.clear();
    s.feed("make\r\n");
    s.feed(ready);
    // Continuation lines start the line editor again; they stay in the same echo.
    s.feed("make \\\r\n\x1b[?2004l\x1b[?2004h> all\r\n");
    s.list.preexec({"make all"});
    const auto& all = s.list.blocks();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(text(all[2].output_grid()), "make");
    EXPECT_TRUE(all[2].output_grid().finished());
    EXPECT_TRUE(s.list.active_block().command_text().starts_with("make \\\n")) << s.list.active_block().command_text();
    EXPECT_EQ(s.count<terminal_event::AfterBlockCompleted>(), 1u);
    expect_index_consistent(s.list);
  }
}

// A prompt whose width changes from one command to the next (liquidprompt's load figure): what
// the shell sent at one prompt without printing (a line redraw's erase) must not set where the
// typed-ahead echo at a later prompt starts, or the command loses or gains its first columns.
TEST(BlockList, TypeaheadEchoAtALaterPromptOfAnotherWidthIsTheWholeCommand) {
  for (const auto& [first, next] : {std::pair{" x# ", "   x# "}, std::pair{"   x# ", " x# "}}) {
    SCOPED_TRACE(first);
    Session s(/*honor_ps1=*/true);
    s.list.early_output().set_mode(blocks::TypeaheadMode::ShellReported);
    s.bootstrap();
    s.prompt(first);
    s.feed("\x1b[K");
    s.start("sleep 2");
    // Typed while it runs: the terminal echoes it, the line editor reads it at the next prompt.
    s.feed("echo late\r\n");
    s.list.command_finished({0, "b-2"});
    s.prompt(next);
    s.feed("echo late\r\n");
    s.list.preexec({"echo late"});
    EXPECT_EQ(s.list.active_block().command_text(), "echo late");
    expect_index_consistent(s.list);
  }
}

// Switching redaction off reveals secrets only where output may still arrive: a finished grid
// that was scanned to its end keeps them hidden.
TEST(BlockList, RedactionOffKeepsFinishedScannedGridsHidden) {
  Session s;
  s.bootstrap();
  s.run("env", "KEY=AKIAIOSFODNN7EXAMPLE\r\n", 0, "b-2");
  s.prompt("$");
  s.list.cache_prompt_and_start_active_block();
  s.feed("printenv\r\n");
  s.list.preexec({"printenv"});
  s.feed("AKIAIOSFODNN7EXAMPLE\r\n");
  s.list.after_bytes_processed("");
  s.list.set_secret_redaction(false);
  const auto& all = s.list.blocks();
  EXPECT_EQ(text(all[all.size() - 2].output_grid()).find("AKIA"), std::string::npos);
  EXPECT_TRUE(all.back().output_grid().grid().skip_secret_scan());
  s.list.set_secret_redaction(true);
  EXPECT_FALSE(all.back().output_grid().grid().skip_secret_scan());

  // Output that arrived unscanned was never searched: its finished grid follows the switch.
  s.list.set_secret_redaction(false);
  s.feed("AKIAIOSFODNN7EXAMPLE\r\n");
  s.list.after_bytes_processed("");
  s.list.command_finished({0, "b-4"});
  s.list.set_secret_redaction(true);
  s.list.set_secret_redaction(false);
  EXPECT_TRUE(all[all.size() - 2].output_grid().grid().skip_secret_scan());
  EXPECT_FALSE(all[all.size() - 3].output_grid().grid().skip_secret_scan());

  // A sharer that stops hiding secrets shows them in the blocks from the given one on.
  s.list.reveal_secrets_from(all.size() - 3);
  EXPECT_NE(text(all[all.size() - 3].output_grid()).find("AKIA"), std::string::npos);
  EXPECT_EQ(text(all[all.size() - 4].output_grid()).find("AKIA"), std::string::npos);
}

// A finished block's completion record depends on what the block was; a user command's carries
// its command and an excerpt of its output.
TEST(BlockCompletionSummary, KindsAndOutputExcerpts) {
  using blocks::CompletionKind;
  Session s;
  s.bootstrap();
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "row" + std::to_string(i) + "\r\n";
  s.run("seq", hundred, 0, "b-2");
  s.prompt("$");
  s.feed("idle\r\n");
  s.list.start_in_band_command_block();
  s.list.preexec({"kivo_run_generator_command 1 ls"});
  s.list.command_finished({0, "b-3"});

  const auto& all = s.list.blocks();
  const auto kind = [&](std::size_t i) { return blocks::completion_summary(all[i], false).kind; };
  EXPECT_EQ(kind(0), CompletionKind::Nothing);  // the system's own input
  EXPECT_EQ(kind(1), CompletionKind::Nothing);  // bootstrap output nobody sees
  EXPECT_EQ(kind(2), CompletionKind::UserCommand);
  EXPECT_EQ(kind(3), CompletionKind::Background);
  EXPECT_EQ(kind(4), CompletionKind::InBandCommand);

  const blocks::BlockCompletionSummary user = blocks::completion_summary(all[2], false);
  ASSERT_TRUE(user.block && user.user_command);
  EXPECT_EQ(user.user_command->command, "seq");
  EXPECT_TRUE(user.user_command->output.starts_with("row50\nrow51\n")) << user.user_command->output;
  EXPECT_TRUE(user.user_command->output.ends_with("row99")) << user.user_command->output;
  EXPECT_TRUE(blocks::completion_summary(all[2], true).user_command->output.starts_with("row0\n"));

  const block::BlockGrid& output = all[2].output_grid();
  EXPECT_EQ(blocks::output_text_truncated(output, 50, 50), text(output));
  const std::string cut = blocks::output_text_truncated(output, 20, 30);
  const std::size_t marker = cut.find(blocks::kTruncationMarker);
  ASSERT_NE(marker, std::string::npos);
  EXPECT_TRUE(cut.substr(0, marker).ends_with("\nrow19"));
  EXPECT_EQ(cut.substr(marker + blocks::kTruncationMarker.size()).substr(0, 6), "row70\n");
}

// A finished block can leave the selection past the list's end (its padding goes): the end moves
// to the last line; a selection wholly past the end goes without an event.
TEST(BlockList, FinishingABlockClampsTheSelectionToTheListsEnd) {
  Session s;
  s.bootstrap();
  s.run("ls", "a\r\n", 0, "b-2");
  s.prompt("$");
  const double end = s.list.heights().tree().summary().height;
  using blocks::selection::BlockListSelection;
  s.list.selection() = BlockListSelection{.link_range = std::nullopt, .start = {{1, 2}}, .end = {{end + 5, 3}}};
  s.events.clear();
  s.list.command_finished({0, "b-3"});
  ASSERT_TRUE(s.list.selection());
  const double now = s.list.heights().tree().summary().height;
  EXPECT_EQ(s.list.selection()->end.point.column, 80u);
  EXPECT_LT(s.list.selection()->end.point.row, now);
  EXPECT_EQ(s.list.selection()->start.point, (blocks::selection::BlockListPoint{1, 2}));
  EXPECT_EQ(s.count<terminal_event::TextSelectionChanged>(), 1u);

  s.list.selection() = BlockListSelection{.link_range = std::nullopt, .start = {{now + 7, 0}}, .end = {{now + 9, 0}}};
  s.events.clear();
  s.list.command_finished({0, "b-4"});
  EXPECT_FALSE(s.list.selection());
  EXPECT_EQ(s.count<terminal_event::TextSelectionChanged>(), 0u);
}

TEST(BlockList, ControlMasterFailureInIdleOutputIsReported) {
  Session s;
  s.bootstrap();
  s.feed("channel 2: open failed: connect failed\r\n");
  EXPECT_EQ(s.count<terminal_event::SSHControlMasterError>(), 1u);
  s.feed("unrelated\r\n");
  EXPECT_EQ(s.count<terminal_event::SSHControlMasterError>(), 1u);
}

TEST(BlockList, UnmatchedPromptEndClearsTheCommandLineUpToTheCursor) {
  Session s;
  s.list.precmd({.pwd = "/"});
  s.feed("junk");
  s.feed(kPromptEnd);
  const grid::GridHandler& command = s.list.active_block().command_grid().grid();
  EXPECT_EQ(command.cursor_point().col, 0u);
  EXPECT_EQ(command.row_text(0, 0, 79, false, {}).value_or("x"), "\n");
}

TEST(BlockList, PromptLineFeedsIntoAnEmptyGridAreSwallowedAndAbsoluteMovesFollow) {
  Session s;
  s.bootstrap();
  s.list.precmd({.pwd = "/"});
  s.feed(kPromptStart);
  s.feed("\n\n");
  EXPECT_EQ(s.list.active_block().skipped_prompt_linefeeds, 2u);
  // Row 3 of the screen is row 1 of a prompt that dropped two blank lines; row 1 clamps to 0.
  s.feed("\x1b[3;5Hx");
  EXPECT_EQ(s.list.active_block().prompt_grid().grid().cursor_point(), (grid::Point{0, 5}));
  s.feed("\x1b[1;1H");
  EXPECT_EQ(s.list.active_block().prompt_grid().grid().cursor_point(), (grid::Point{0, 0}));
}

TEST(BlockList, ResetAndClearLeavesOnlyTheActiveBlock) {
  Session s;
  s.bootstrap();
  for (int i = 0; i < 5; ++i) {
    s.run("echo", "x\r\n", 0, "b-" + std::to_string(i));
    s.prompt("$");
  }
  s.list.set_pending_gap_height(10);
  s.list.clear_gap();
  const std::string active_id = s.list.active_block().id();
  s.list.reset_and_clear();
  ASSERT_EQ(s.list.blocks().size(), 1u);
  EXPECT_EQ(s.list.active_block().id(), active_id);
  EXPECT_EQ(s.list.heights().tree().summary().item_count, 1u);
  EXPECT_FALSE(s.list.heights().active_gap());
  expect_index_consistent(s.list);
}

// A command that clears the screen and prints on shows those lines at the top of the cleared view:
// its gap gives way to each of them, and to nothing else (a bare clear leaves the view empty).
TEST(BlockList, WhatACommandPrintsAfterItClearsTheScreenPushesTheGapAway) {
  Session s;
  s.bootstrap();
  s.run("echo a", "a\r\n", 0, "b-1");
  s.prompt("$");
  s.start("ls; clear; seq 1 3");
  s.feed("x\r\ny\r\n");
  s.list.set_pending_gap_height(20);
  s.list.clear_gap();
  ASSERT_TRUE(s.list.heights().active_gap());
  EXPECT_EQ(s.list.heights().active_gap()->height, 20);
  s.feed("1\r\n2\r\n3\r\n");
  s.list.command_finished({0, "b-2"});
  ASSERT_TRUE(s.list.heights().active_gap());
  // In view: the block's header (pinned at the top) and right below it the three lines printed
  // after the clear, down to the block's end.
  const Block& cleared = s.list.blocks()[s.list.blocks().size() - 2];
  ASSERT_EQ(cleared.command_text(), "ls; clear; seq 1 3");
  const double header = cleared.output_grid_top() - cleared.padding_middle_height();
  const double from_first_line = cleared.height_in_lines() - cleared.output_grid_top() - 2;
  EXPECT_DOUBLE_EQ(s.list.heights().active_gap()->height, 20 - header - from_first_line);
  expect_index_consistent(s.list);

  s.prompt("$");
  s.start("clear");
  s.list.clear_gap();
  s.list.command_finished({0, "b-3"});
  ASSERT_TRUE(s.list.heights().active_gap());
  EXPECT_EQ(s.list.heights().active_gap()->height, 20);

  // Cleared before it printed anything: every line it prints stays in view below the header.
  s.prompt("$");
  s.start("clear; seq 1 3");
  s.list.clear_gap();
  s.feed("1\r\n2\r\n3\r\n");
  s.list.command_finished({0, "b-4"});
  ASSERT_TRUE(s.list.heights().active_gap());
  const Block& first = s.list.blocks()[s.list.blocks().size() - 2];
  ASSERT_EQ(first.command_text(), "clear; seq 1 3");
  const double its_header = first.output_grid_top() - first.padding_middle_height();
  EXPECT_DOUBLE_EQ(s.list.heights().active_gap()->height, 20 - its_header - (first.height_in_lines() - first.output_grid_top()));
}

// A command that clears the screen and prints right away (`clear; ls; sleep 5`), or draws apt's
// progress bar (the bottom row kept out of the scroll region, the status drawn there through save
// and restore cursor), grows at once, before its output shows. When the view's resize re-measures
// the list before more output does, the gap must still give way: following the bottom, the view
// shows the block, not an empty gap.
TEST(BlockList, ACommandMeasuredFirstByAResizeAfterItsClearStillPushesTheGapAway) {
  const struct {
    const char* output;
    std::uint64_t rows;
  } cases[] = {
      {"bin  boot  dev\r\netc  home  lib\r\n", 2},
      {"\n\x1b" "7\x1b[0;23r\x1b" "8\x1b[1A" "Reading package lists\r\n"
       "\x1b" "7\x1b[24;0f\x1b[42mProgress: [ 10%]\x1b[0m\x1b" "8",
       24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    std::vector<std::function<void()>> show_output;
    kivo::test::BlockSession s(Session::options(false),
                               [&](auto, std::function<void()> task) { show_output.push_back(std::move(task)); });
    s.bootstrap("$");
    s.start("clear; ./run");
    s.list.set_pending_gap_height(40);
    s.list.clear_gap();
    s.feed(c.output);
    // The running block's output shows after its delay; the input hides and the view resizes.
    for (auto& task : show_output) task();
    s.list.resize({24, 80, 8, 16});

    const std::size_t active = s.list.blocks().size() - 1;
    const Block& block = s.list.active_block();
    ASSERT_GE(block.output_grid().content_lines(), c.rows);
    const double viewport_top = s.list.heights().tree().summary().height - 40;
    EXPECT_LE(viewport_top, s.list.heights().block_top(active) + block.output_grid_top());
    ASSERT_TRUE(s.list.heights().active_gap());
    EXPECT_LT(s.list.heights().active_gap()->height, 40.0 - static_cast<double>(c.rows));
    expect_index_consistent(s.list);
  }
}

// A resized view gives the gap its new visible height, and a narrower one rewraps what a command
// printed after its clear into more rows: the gap still gives way to those rows, as if the command
// had run at the new size, whether it still runs or has finished, so none of them hides above the
// view's top behind the pinned header.
TEST(BlockList, AResizedViewLeavesTheGapAsIfTheCommandHadRunAtTheNewSize) {
  const std::string output = "1 2 3 4 5 " + std::string(299, '0') + "7\r\nLAST\r\n";
  const struct {
    const char* change;
    grid::GridSize size;
    double visible;  // lines
  } cases[] = {
      {"narrower", {24, 40, 8, 16}, 20},
      {"shorter", {21, 80, 8, 16}, 17.5},
      {"taller", {30, 80, 8, 16}, 26},
  };
  for (const auto& c : cases) {
    // `resize_first`: the view had its new size before the command ran.
    const auto gap_after = [&](bool finished, bool resize_first) {
      Session s;
      s.bootstrap();
      s.run("echo a", "a\r\n", 0, "b-1");
      s.prompt("$");
      s.list.set_pending_gap_height(20);
      // As the view does: its visible height first, then the grids.
      const auto resize = [&] {
        s.list.set_pending_gap_height(c.visible);
        s.list.resize(c.size);
      };
      if (resize_first) resize();
      s.start("clear; seq 1 5 | tr ...");
      s.list.clear_gap();
      s.feed(output);
      if (finished) {
        s.list.command_finished({0, "b-2"});
        s.prompt("$");
      }
      if (!resize_first) resize();
      expect_index_consistent(s.list);
      return s.list.heights().active_gap() ? s.list.heights().active_gap()->height : 0.0;
    };
    for (const bool finished : {false, true}) {
      SCOPED_TRACE(std::string(c.change) + (finished ? ", finished" : ", running"));
      const double reference = gap_after(finished, true);
      ASSERT_GT(reference, 0);
      EXPECT_DOUBLE_EQ(gap_after(finished, false), reference);
    }
  }
}

// A shell prompt that ends in a line break keeps its rows at any width: rewrapping narrower and
// wider again puts no blank rows above the command, and the command still starts below the prompt.
TEST(BlockList, APromptEndingInALineBreakRewrapsWithoutGrowing) {
  const std::string command = "echo one two three four five six seven eight nine";
  const struct {
    std::string_view bytes;
    std::vector<std::string> rows;
  } prompts[] = {
      {"~\r\n", {"~"}},
      {"me@host\r\n~/src\r\n", {"me@host", "~/src"}},
  };
  for (const auto& prompt : prompts) {
    SCOPED_TRACE(prompt.bytes);
    Session s(/*honor_ps1=*/true);
    s.bootstrap();
    s.prompt(prompt.bytes);
    s.run(command, "done\r\n", 0, "b-2");
    s.prompt(prompt.bytes);
    const Block& block = s.list.blocks()[2];
    ASSERT_EQ(block.command_text(), command);
    const double height = block.height_in_lines();
    const std::uint64_t prompt_rows = prompt.rows.size();
    for (const std::uint64_t columns : {30u, 80u, 17u, 12u, 80u, 25u, 80u}) {
      SCOPED_TRACE(columns);
      s.list.resize({24, columns, 8, 16});
      const auto& grid = block.command_grid().grid();
      for (std::uint64_t r = 0; r < prompt_rows; ++r) {
        EXPECT_EQ(grid.text_in_rows({r, 0}, {r, columns - 1}, {}), prompt.rows[r]);
      }
      EXPECT_EQ(grid.text_in_rows({prompt_rows, 0}, {prompt_rows, 3}, {}), "echo");
      EXPECT_EQ(block.command_text(), command);
      const std::uint64_t command_rows = (command.size() + columns - 1) / columns;
      EXPECT_EQ(block.command_grid().content_lines(), prompt_rows + command_rows);
      if (columns == 80) {
        EXPECT_DOUBLE_EQ(block.height_in_lines(), height);
      }
    }
  }
}

// After a clear the blocks below the gap rise as it gives way; a selection of their text, held in
// list rows, rises with them, so what is copied is what is highlighted.
TEST(BlockList, ASelectionBelowTheGapStaysOnItsTextAsTheGapGivesWay) {
  Session s;
  s.cleared_after_one_command(20);
  s.run("echo b", "b\r\n", 0, "b-2");
  s.prompt("$");
  const std::size_t b = s.list.blocks().size() - 2;
  ASSERT_EQ(s.list.blocks()[b].command_text(), "echo b");
  const auto row_of_b = [&] { return s.list.item_top_offset({b, blocks::BlockGridKind::Output, {0, 0}}).second; };
  const double before = row_of_b();
  s.list.selection() = blocks::selection::BlockListSelection{
      std::nullopt, {{before, 0}, kivo::terminal::Side::Left}, {{before, 0}, kivo::terminal::Side::Right},
      grid::SelectionType::Simple};
  s.run("echo c", "c\r\n", 0, "b-3");
  s.prompt("$");
  ASSERT_TRUE(s.list.heights().active_gap());
  ASSERT_LT(row_of_b(), before);
  EXPECT_EQ(s.list.selection()->start.point.row, row_of_b());
  EXPECT_EQ(s.list.selection()->end.point.row, row_of_b());
}

// A block after an in-band command starts from the prompt the user last saw.
TEST(BlockList, BlockAfterAnInBandCommandStartsFromTheCachedPrompt) {
  Session s;
  s.bootstrap();
  const block::Instant source_made = s.list.active_block().created_at();
  s.list.start_in_band_command_block();
  EXPECT_EQ(s.list.in_band_command_count(), 1u);
  EXPECT_EQ(s.list.cached_prompt_source_created_at(), source_made);
  s.list.preexec({"kivo_run_generator_command 1 ls"});
  s.list.command_finished({0, "after-in-band"});
  EXPECT_EQ(s.list.in_band_command_count(), 0u);
  const Block& next = s.list.active_block();
  EXPECT_EQ(text(next.prompt_grid()), "$");
  EXPECT_TRUE(next.rprompt_grid_cached);
  // Right-prompt output is then dropped, and a report request inside it gets no answer.
  s.feed(kRPromptStart);
  s.feed("r\x1b[5n");
  EXPECT_EQ(s.replies.replies(), "");
}

// A banner shown while a command has just started goes above it, so the command is not split
// from its first output; once the command has run 50 ms, banners follow it.
TEST(BlockList, InlineBannersFollowTheActiveBlockOnceItHasRunFiftyMilliseconds) {
  Session s;
  s.bootstrap();
  s.list.cache_prompt_and_start_active_block();
  s.list.preexec({"sleep 1"});
  const auto item_kind_at = [&](std::size_t i) { return s.list.heights().tree().items()[i].kind.index(); };
  const std::size_t banner = BlockHeightItem{height_item::InlineBanner{}}.kind.index();
  s.list.insert_inline_banner(1);
  const std::size_t items = s.list.heights().tree().summary().item_count;
  EXPECT_EQ(item_kind_at(items - 2), banner);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  s.list.insert_inline_banner(2);
  EXPECT_EQ(item_kind_at(items), banner);
  EXPECT_EQ(s.list.heights().rich_item_position({blocks::kInlineBannerKind, 2}), items);

  s.list.remove_rich_item({blocks::kInlineBannerKind, 1});
  EXPECT_EQ(s.list.heights().rich_item_position({blocks::kInlineBannerKind, 2}), items - 1);
  EXPECT_EQ(s.list.heights().tree().summary().block_count, s.list.blocks().size());
}

TEST(BlockList, MarkedTextWaitsForTheRunningBlocksFirstFiftyMilliseconds) {
  Session s;
  s.bootstrap();
  s.feed("vim");
  s.list.preexec({"vim"});
  s.list.set_marked_text("ka");
  EXPECT_FALSE(s.list.active_block().output_grid().grid().marked_text());
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  s.list.set_marked_text("ka");
  EXPECT_EQ(s.list.active_block().output_grid().grid().marked_text(), "ka");
  s.list.clear_marked_text();
  EXPECT_FALSE(s.list.active_block().output_grid().grid().marked_text());
}

// Blocks 0 and 1 are the hidden bootstrap blocks, 2 a command, 3 background output, 4 a
// command, 5 the active block (hidden: nothing in it yet).
TEST(BlockIndexIter, SkipsHiddenAndBackgroundBlocksFromEitherEnd) {
  Session s;
  s.bootstrap();
  s.run("echo a", "a\r\n", 0, "b-1");
  s.prompt("$");
  s.feed("job done\r\n");
  s.run("echo b", "b\r\n", 0, "b-2");
  const std::span<const Block> blocks = s.list.blocks();
  ASSERT_EQ(blocks.size(), 6u);
  ASSERT_EQ(blocks[3].state(), BlockState::Background);

  auto walk = [&](blocks::BlockIndexIter it, bool back) {
    std::vector<std::size_t> out;
    while (auto i = back ? it.next_back(blocks) : it.next(blocks)) out.push_back(*i);
    return out;
  };
  EXPECT_EQ(walk({0, 6, false, false}, false), (std::vector<std::size_t>{2, 4}));
  EXPECT_EQ(walk({0, 6, false, true}, true), (std::vector<std::size_t>{4, 3, 2}));
  // Past the end of the list nothing is yielded for the missing indices.
  EXPECT_EQ(walk({3, 100, true, true}, false), (std::vector<std::size_t>{3, 4, 5}));

  // Both ends share the bounds: no index twice, and the walk stops where they meet.
  blocks::BlockIndexIter both(0, 6, true, true);
  std::vector<std::size_t> seen;
  for (int i = 0; i < 8; ++i) {
    if (auto index = (i % 2 == 0) ? both.next(blocks) : both.next_back(blocks)) seen.push_back(*index);
  }
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 5, 1, 4, 2, 3}));
}

TEST(BlockList, CursorKeysFollowTheReceivingGridsMode) {
  Session s;
  s.bootstrap();
  s.feed("vim");
  s.list.preexec({"vim"});
  EXPECT_EQ(blocks::cursor_key_sequence(s.list.receiving_grid(), "A"), "\x1b[A");
  s.feed("\x1b[?1h");
  EXPECT_EQ(blocks::cursor_key_sequence(s.list.receiving_grid(), "A"), "\x1bOA");
  EXPECT_EQ(blocks::cursor_key_sequence(s.list.receiving_grid(), ""), "\x1bO");
}

// Saved blocks come back as they were, before a separator and the live block; a record that
// never completed is skipped; an unexecuted block keeps its command but not its output.
TEST(BlockList, SavedBlocksAreRestoredBeforeTheLiveBlock) {
  std::vector<block::SerializedBlock> records;
  {
    Session s;
    s.bootstrap();
    s.run("echo hi", "hi\r\n", 0, "b-1");
    s.prompt("$");
    s.run("false", "", 3, "b-2");
    for (std::size_t i = 2; i < 4; ++i) records.push_back(block::SerializedBlock::from_block(s.list.blocks()[i]));
  }
  block::SerializedBlock unfinished = records[0];
  unfinished.id = "never-completed";
  unfinished.completed_ts.reset();
  block::SerializedBlock not_run = records[0];
  not_run.id = "not-run";
  not_run.did_execute = false;
  records.insert(records.begin() + 1, unfinished);
  records.push_back(not_run);

  Session restored(std::vector<blocks::RestoredItem>(records.begin(), records.end()));
  const auto& blocks = restored.list.blocks();
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].id(), records[0].id);
  EXPECT_EQ(blocks[0].command_text(), "echo hi");
  EXPECT_EQ(text(blocks[0].output_grid()), "hi");
  EXPECT_EQ(blocks[0].pwd, "/home/me");
  EXPECT_EQ(blocks[0].state(), BlockState::DoneWithExecution);
  EXPECT_EQ(blocks[0].start_ts(), records[0].start_ts);
  EXPECT_EQ(blocks[0].completed_ts(), records[0].completed_ts);
  EXPECT_EQ(blocks[1].exit_code(), 3);
  EXPECT_EQ(blocks[2].id(), "not-run");
  EXPECT_EQ(blocks[2].command_text(), "echo hi");
  EXPECT_TRUE(blocks[2].output_grid().is_empty());
  EXPECT_EQ(restored.list.bootstrap_stage(), BootstrapStage::KivoInput);
  // Three restored blocks, the separator, the live block.
  EXPECT_EQ(restored.list.heights().tree().summary().item_count, 5u);
  EXPECT_TRUE(restored.list.heights().tree().items()[3].as<RestoredSessionSeparator>());
  EXPECT_EQ(restored.list.restored_session_time(), records.back().completed_ts);
  EXPECT_EQ(restored.list.restored_block_commands(), (std::vector<std::string>{"echo hi", "false", "echo hi"}));
  expect_index_consistent(restored.list);

  // AI blocks are kept aside under the number of terminal blocks before them, and leave the
  // separator to the views that show them.
  const block::LocalDateTime asked = *records[0].completed_ts;
  Session with_ai(std::vector<blocks::RestoredItem>{records[0], blocks::RestoredAiBlock{"{}", asked}, records[2]});
  EXPECT_EQ(with_ai.list.heights().tree().summary().item_count, 3u);
  EXPECT_EQ(with_ai.list.restored_session_time(), records[2].completed_ts);
  const auto ai = with_ai.list.take_restored_ai_blocks();
  ASSERT_EQ(ai.size(), 1u);
  ASSERT_EQ(ai.at(1).size(), 1u);
  EXPECT_EQ(ai.at(1)[0].time, asked);

  // A shared session's scrollback: its last record may still be running.
  Session viewer;
  block::SerializedBlock running = records[0];
  running.id = "running";
  running.completed_ts.reset();
  viewer.list.restore_scrollback_blocks(std::vector{records[0], unfinished, running});
  EXPECT_EQ(viewer.list.bootstrap_stage(), BootstrapStage::Bootstrapped);
  ASSERT_EQ(viewer.list.blocks().size(), 3u);
  EXPECT_EQ(viewer.list.active_block().id(), "running");
  EXPECT_EQ(viewer.list.active_block().state(), BlockState::Executing);
  expect_index_consistent(viewer.list);
}

TEST(BlockList, PointsAndNeighboursAcrossBlocks) {
  Session s;
  s.bootstrap();
  s.run("echo a", "a\r\n", 0, "b-1");
  s.prompt("$");
  s.run("true", "", 0, "b-2");
  s.prompt("$");
  s.run("echo c", "c\r\n", 0, "b-3");
  const auto& blocks = s.list.blocks();
  ASSERT_EQ(blocks.size(), 6u);
  using blocks::BlockGridKind;
  using Point = blocks::WithinBlock<grid::Point>;

  // Offsets: the block's top (the heights before it) plus the grid's top inside it plus the row.
  const double top_of_4 = blocks[2].height_in_lines() + blocks[3].height_in_lines();
  EXPECT_DOUBLE_EQ(s.list.item_top_offset({4, BlockGridKind::Output, {1, 3}}).second, top_of_4 + blocks[4].output_grid_top() + 1);
  EXPECT_EQ(s.list.item_top_offset({4, BlockGridKind::Output, {1, 3}}).first, 3u);

  // From a command grid whose output is empty to the next block's command grid, and back.
  EXPECT_EQ(s.list.next_grid_start(3, BlockGridKind::PromptAndCommand, 0, false), (Point{4, BlockGridKind::PromptAndCommand, {0, 0}}));
  EXPECT_EQ(s.list.next_grid_start(2, BlockGridKind::PromptAndCommand, 0, false), (Point{2, BlockGridKind::Output, {0, 0}}));
  EXPECT_EQ(s.list.next_grid_start(3, BlockGridKind::PromptAndCommand, 0, true), (Point{2, BlockGridKind::PromptAndCommand, {0, 0}}));
  EXPECT_EQ(s.list.previous_grid_end(4, BlockGridKind::Output, 7, false), (Point{4, BlockGridKind::PromptAndCommand, {0, 7}}));
  // Block 3 printed nothing, so the point before block 4's command is the end of block 3's.
  EXPECT_EQ(s.list.previous_grid_end(4, BlockGridKind::PromptAndCommand, 7, false), (Point{3, BlockGridKind::PromptAndCommand, {0, 7}}));
  EXPECT_EQ(s.list.previous_grid_end(3, BlockGridKind::PromptAndCommand, 7, false), (Point{2, BlockGridKind::Output, {0, 7}}));
  EXPECT_EQ(s.list.next_grid_start(0, BlockGridKind::Prompt, 0, false), std::nullopt);

  // Width-independent points name the block by id and come back to the same place.
  const Point output_point{4, BlockGridKind::Output, {0, 1}};
  const std::optional<block::BlockPoint> shared = s.list.within_block_to_block_point(output_point);
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->block_id, blocks[4].id());
  EXPECT_EQ(s.list.block_point_to_within_block(*shared), output_point);
  EXPECT_EQ(s.list.within_block_to_block_point({99, BlockGridKind::Output, {0, 0}}), std::nullopt);
  block::BlockPoint unknown = *shared;
  unknown.block_id = "no-such-block";
  EXPECT_EQ(s.list.block_point_to_within_block(unknown), std::nullopt);

  // Hiding by id flips and reports the old flag; hidden blocks are skipped as neighbours.
  EXPECT_EQ(s.list.toggle_block_hidden(blocks[3].id()), false);
  EXPECT_EQ(s.list.next_visible_block_index(2), 4u);
  EXPECT_EQ(s.list.toggle_block_hidden("no-such-block"), std::nullopt);
  s.list.show_block(blocks[3].id());
  EXPECT_EQ(s.list.next_visible_block_index(2), 3u);
}

TEST(BlockList, ListWideChangesRebuildTheIndexKeepingTheGap) {
  Session s;
  s.cleared_after_one_command(10);
  ASSERT_TRUE(s.list.heights().active_gap());
  EXPECT_EQ(s.count<terminal_event::TerminalClear>(), 1u);
  // The active block waits at its prompt (not started): the gap goes above it.
  EXPECT_EQ(s.list.heights().active_gap()->item_index + 2, s.list.heights().tree().summary().item_count);
  const double gap = s.list.heights().active_gap()->height;

  // The bootstrap blocks take space once shown.
  const double before = s.list.heights().tree().summary().height;
  s.list.set_show_bootstrap_blocks(true);
  EXPECT_GE(s.list.heights().tree().summary().height, before);
  EXPECT_EQ(s.list.heights().active_gap()->height, gap);

  // New paddings reach every block, and the blocks made after them; the selection goes.
  s.list.selection() = blocks::selection::BlockListSelection{};
  const double unpadded = s.list.heights().tree().summary().height;
  s.list.set_block_padding({.padding_top = 0.5, .command_padding_top = 0, .padding_middle = 0, .padding_bottom = 0.25});
  EXPECT_FALSE(s.list.selection());
  EXPECT_EQ(s.list.blocks()[2].paddings().padding_top, 0.5f);
  EXPECT_GT(s.list.heights().tree().summary().height, unpadded);
  s.list.command_finished({0, "padded"});
  EXPECT_EQ(s.list.active_block().paddings().padding_top, 0.5f);

  // The debug line adds one line to every shown block.
  const double before_debug = s.list.heights().tree().summary().height;
  s.list.set_debug_extra_line(true);
  EXPECT_GE(s.list.heights().tree().summary().height, before_debug + 1);
  s.list.set_debug_extra_line(false);
  EXPECT_DOUBLE_EQ(s.list.heights().tree().summary().height, before_debug);

  s.list.resize({30, 100, 8, 16}, false, 12.0);
  EXPECT_EQ(s.list.heights().active_gap()->height, 12.0);
  EXPECT_EQ(s.list.active_block().output_grid().grid().columns(), 100u);
  EXPECT_EQ(s.list.blocks()[2].output_grid().grid().columns(), 80u);
  expect_index_consistent(s.list);
}

// Under an output filter the shown excerpt holds only the displayed rows, while the redacted
// excerpt and the cursor text read every stored row.
TEST(BlockCompletionSummary, OutputFilterShapesOnlyTheShownExcerpt) {
  Session s;
  s.bootstrap();
  s.run("seq", "a1\r\nb2\r\na3\r\n", 0, "b-2");
  s.list.set_block_filter(2, {.query = "a", .is_regex = false, .is_case_sensitive = true, .context_lines = 0, .inverted = false, .enabled = true});
  const block::Block& block = s.list.blocks()[2];
  const blocks::BlockCompletionSummary summary = blocks::completion_summary(block, false);
  ASSERT_TRUE(summary.user_command);
  EXPECT_EQ(summary.user_command->output, "a1\na3");
  EXPECT_EQ(summary.user_command->redacted_output, "a1\nb2\na3");
  const block::BlockGrid& output = block.output_grid();
  const std::string cursor_text = blocks::text_with_cursor(output.grid(), output.content_lines());
  EXPECT_TRUE(cursor_text.starts_with("a1\nb2\na3\n")) << cursor_text;
}

TEST(BlockText, RangesSelectionsAndTheCursorMarker) {
  Session s;
  s.bootstrap();
  s.run("echo hi", "hi\r\nthere\r\n", 0, "b-1");
  using blocks::BlockGridKind;
  const blocks::GridRange first_rows{{0, 0}, {1, 79}};
  EXPECT_EQ(blocks::text_in_block(s.list, {2, BlockGridKind::Output, first_rows}, true), "hi\nthere");
  EXPECT_EQ(blocks::text_in_block(s.list, {2, BlockGridKind::PromptAndCommand, {{0, 0}, {0, 79}}}, true), "echo hi");
  EXPECT_EQ(blocks::text_in_block(s.list, {99, BlockGridKind::Output, first_rows}, true), "");
  EXPECT_EQ(blocks::trim_selection_text("\xE2\x80\x8B \t hi there \r\n\xE2\x80\x8B"), "hi there");

  // Cursor at column 0 of row 7: rows 0 to 6, a line end, the marker, row 7 on.
  grid::GridHandler grid({24, 80, 8, 16}, 1000, {}, false, false, false);
  ansi::Processor processor;
  ansi::DiscardingReplyWriter discard;
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += "row" + std::to_string(i) + "\r\n";
  processor.advance(grid, bytes + "\x1b[8;1H", discard);
  const std::string text = blocks::text_with_cursor(grid, 9);
  EXPECT_TRUE(text.starts_with("row0\nrow1")) << text;
  EXPECT_NE(text.find("row6\n<|cursor|>row7"), std::string::npos) << text;

  // A long output: the window ends at the last content row and spans at most 1000 rows.
  grid::GridHandler tall({24, 80, 8, 16}, 5000, {}, false, false, false);
  std::string many;
  for (int i = 0; i < 3000; ++i) many += std::to_string(i) + "\r\n";
  processor.advance(tall, many, discard);
  const std::string windowed = blocks::text_with_cursor(tall, tall.cursor_absolute_row());
  EXPECT_TRUE(windowed.starts_with("1999\n")) << windowed.substr(0, 20);
  EXPECT_TRUE(windowed.ends_with("2999\n<|cursor|>")) << windowed.substr(windowed.size() - 30);
}

// A location names the grid it reads: a block's command grid for PromptAndCommand, its output
// grid for any other kind, or the alternate screen's single grid.
TEST(ModelAccess, LocationsReadTheGridTheyName) {
  auto [listener, receivers] = kivo::terminal::make_event_listener();
  std::vector<TerminalEvent> events;
  auto owned = std::make_unique<BlockList>(Session::options(false), Session::events_into(events));
  BlockList& list = *owned;
  TerminalModel model(listener, TerminalModelOptions{{24, 80, 8, 16}}, std::move(owned), &list);
  ansi::Processor processor;
  ansi::DiscardingReplyWriter discard;
  auto feed = [&](std::string_view bytes) { processor.advance(model, bytes, discard); };
  list.command_finished({0, "bootstrap-1"});
  list.set_bootstrap_stage(BootstrapStage::Bootstrapped);
  list.command_finished({0, "user-1"});
  list.precmd({.pwd = "/home/me"});
  list.cache_prompt_and_start_active_block();
  feed("echo hi\r\n");
  list.preexec({"echo hi"});
  feed("\x1b[?1hhi \xE2\x80\x8B\r\n");

  using blocks::AltScreen;
  using blocks::BlockGridKind;
  using blocks::GridRange;
  using Location = blocks::TerminalLocation<GridRange>;
  const GridRange row0{{0, 0}, {0, 79}};
  const std::size_t active = list.blocks().size() - 1;
  EXPECT_EQ(blocks::text_in_location(model, list, Location{blocks::WithinBlock<GridRange>{active, BlockGridKind::PromptAndCommand, row0}}, true), "echo hi");
  EXPECT_EQ(blocks::text_of_range(model, list, Location{blocks::WithinBlock<GridRange>{active, BlockGridKind::Prompt, row0}}, true), "hi");
  EXPECT_EQ(blocks::location_grid(model, list, Location{blocks::WithinBlock<GridRange>{active + 1, BlockGridKind::Output, row0}}), nullptr);
  EXPECT_TRUE(blocks::active_grid_has_modes(model, list, grid::term_mode::APP_CURSOR));

  // A filtered output shows only its matching rows: links are translated into them, and one in a
  // hidden row or a prompt grid has no displayed place.
  feed("nope\r\nhi again\r\n");
  list.command_finished({0, "user-2"});
  list.set_block_filter(active, {.query = "hi", .is_regex = false, .is_case_sensitive = true, .context_lines = 0, .inverted = false, .enabled = true});
  const GridRange third_row{{2, 0}, {2, 1}};
  EXPECT_EQ(blocks::displayed_urls(model, list, Location{blocks::WithinBlock<GridRange>{active, BlockGridKind::Output, third_row}}),
            (std::optional<Location>{blocks::WithinBlock<GridRange>{active, BlockGridKind::Output, {{1, 0}, {1, 1}}}}));
  EXPECT_EQ(blocks::displayed_urls(model, list, Location{blocks::WithinBlock<GridRange>{active, BlockGridKind::Output, {{1, 0}, {1, 1}}}}), std::nullopt);
  EXPECT_EQ(blocks::displayed_urls(model, list, Location{blocks::WithinBlock<GridRange>{active, BlockGridKind::Prompt, row0}}), std::nullopt);
  using Points = blocks::TerminalLocation<std::vector<grid::Point>>;
  EXPECT_EQ(blocks::displayed_points(model, list, Points{blocks::WithinBlock<std::vector<grid::Point>>{active, BlockGridKind::Output, {{2, 3}}}}),
            (std::optional<Points>{blocks::WithinBlock<std::vector<grid::Point>>{active, BlockGridKind::Output, {{1, 3}}}}));

  feed("\x1b[?1049halt screen\x1b[?1l");
  EXPECT_EQ(blocks::text_in_location(model, list, Location{AltScreen<GridRange>{row0}}, true), "alt screen");
  EXPECT_FALSE(blocks::active_grid_has_modes(model, list, grid::term_mode::APP_CURSOR));
}

TEST(BlockList, StageTransitions) {
  struct Case {
    BootstrapStage from, to;
  };
  const Case cases[] = {
      {BootstrapStage::RestoreBlocks, BootstrapStage::KivoInput},
      {BootstrapStage::KivoInput, BootstrapStage::ScriptExecution},
      {BootstrapStage::ScriptExecution, BootstrapStage::ScriptExecution},
      {BootstrapStage::Bootstrapped, BootstrapStage::PostBootstrapPrecmd},
      {BootstrapStage::PostBootstrapPrecmd, BootstrapStage::PostBootstrapPrecmd},
  };
  for (const Case& c : cases) EXPECT_EQ(blocks::next_stage(c.from), c.to) << blocks::stage_name(c.from);
}

}  // namespace

namespace {

// The model asks the real list for its active block and its in-band commands: a title sent
// while a generator command runs is dropped, and a bootstrapped running block becomes long
// running once it has run for 50 ms.
TEST(ModelAccess, StatusAndTitleFollowTheRealList) {
  auto [listener, receivers] = kivo::terminal::make_event_listener();
  std::vector<TerminalEvent> events;
  auto owned = std::make_unique<BlockList>(Session::options(false), Session::events_into(events));
  BlockList& list = *owned;
  TerminalModel model(listener, TerminalModelOptions{{24, 80, 8, 16}}, std::move(owned), &list);
  EXPECT_EQ(model.active_block_status(), ActiveBlockStatus::NotBootstrapped);
  list.command_finished({0, "bootstrap-1"});
  list.set_bootstrap_stage(BootstrapStage::Bootstrapped);
  list.command_finished({0, "user-1"});
  EXPECT_EQ(model.active_block_status(), ActiveBlockStatus::Normal);

  list.start_in_band_command_block();
  list.preexec({.command = "kivo_run_generator_command 7 ls"});
  model.set_title("from a generator");
  EXPECT_EQ(model.title(), std::nullopt);
  list.command_finished({0, "user-2"});
  model.set_title("vim");
  EXPECT_EQ(model.title(), "vim");

  list.cache_prompt_and_start_active_block();
  list.preexec({.command = "sleep 1"});
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(model.active_block_status(), ActiveBlockStatus::LongRunning);
}

}  // namespace

namespace {

// A kitty image sent while the prompt is being edited is dropped; once the command runs it lands
// in the running block's output grid.
TEST(ModelAccess, ImagesLandInTheGridTheActiveBlockNames) {
  kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::KittyImages, true);
  auto [listener, receivers] = kivo::terminal::make_event_listener();
  std::vector<TerminalEvent> events;
  auto owned = std::make_unique<BlockList>(Session::options(false), Session::events_into(events));
  BlockList& list = *owned;
  TerminalModel model(listener, TerminalModelOptions{{24, 80, 8, 16}}, std::move(owned), &list);
  ansi::Processor processor;
  ansi::CollectingReplyWriter writer;
  const std::string image = "\x1b_Ga=T,f=24,s=2,v=2,i=7;" + ansi::base64_encode(std::string(12, 'x')) + "\x1b\\";
  list.command_finished({0, "bootstrap-1"});
  list.set_bootstrap_stage(BootstrapStage::Bootstrapped);
  list.command_finished({0, "user-1"});
  processor.advance(model, image, writer);
  EXPECT_TRUE(list.active_block().command_grid().grid().image_map().placements_by_point().empty());
  EXPECT_EQ(writer.replies(), "");

  list.cache_prompt_and_start_active_block();
  list.preexec({.command = "show-image"});
  processor.advance(model, image, writer);
  EXPECT_EQ(list.active_block().output_grid().grid().image_map().placements_by_point().size(), 1u);
  kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::KittyImages, false);
}

}  // namespace

namespace {

// A cursor report at an idle prompt is answered from the active block, where the shell's prompt
// left the cursor; with matched typeahead pending it goes the background route, whose new block
// starts at the top left.
TEST(BlockList, CursorReportAtAnIdlePromptComesFromTheActiveBlockUnlessTypeaheadIsPending) {
  for (const bool typed : {false, true}) {
    Session s(/*honor_ps1=*/true);
    s.bootstrap();
    if (typed) {
      s.list.early_output().push_typed(U"l");
      s.feed("l");
      ASSERT_FALSE(s.list.early_output().typeahead().empty());
    }
    s.feed("\x1b[6n");
    EXPECT_EQ(s.replies.replies(), typed ? "\x1b[1;1R" : "\x1b[1;2R") << typed;
  }
}

}  // namespace
