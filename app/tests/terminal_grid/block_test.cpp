/*
 * Drives single blocks through precmd, execution and finish, and checks the state, the grids and
 * the events they send. A block starts out writing to its command grid; starting execution
 * switches it to the output grid, and finishing settles the exit code, the completion time and the
 * final state. The harness collects the sent events, so a test that counts them depends on which
 * blocks it has already run on that harness. Other tests feed prompts as hex, print straight into
 * grids, or set filters, and then read the grid text back.
 */
#include <gtest/gtest.h>

#include "block_fixture.h"

namespace kivo::terminal::model::block::testing {
namespace {

using grid::GridHandler;

TEST(BlockLifecycle, PrecmdExecutionAndFinishCarryTheShellsValues) {
  BlockHarness h;
  Block block = h.make();
  EXPECT_EQ(block.state(), BlockState::BeforeExecution);
  // Bytes go to the command grid until execution starts; the same call gives the output grid
  // afterwards.
  EXPECT_EQ(&block.receiving_grid(), &block.command_grid());

  block.apply_precmd(ansi::PrecmdValue{.pwd = "/home/me/src", .git_branch = "main", .session_id = 7});
  EXPECT_EQ(block.pwd, "/home/me/src");
  EXPECT_EQ(block.git_branch, "main");
  EXPECT_EQ(block.session_id, 7u);
  EXPECT_TRUE(block.precmd_received());
  ASSERT_EQ(h.sent<terminal_event::BlockStarted>().size(), 1u);
  EXPECT_EQ(h.sent<terminal_event::BlockStarted>()[0].working_directory, "/home/me/src");
  EXPECT_TRUE(h.sent<terminal_event::BlockStarted>()[0].done_bootstrapping);
  // Precmd announces the block but does not start its clock; the start time appears only once the
  // command runs.
  EXPECT_FALSE(block.start_ts());

  run_command(block, "ls", "a\nb\n");
  EXPECT_EQ(block.state(), BlockState::Executing);
  EXPECT_EQ(&block.receiving_grid(), &block.output_grid());
  EXPECT_TRUE(block.start_ts());
  EXPECT_TRUE(block.command_grid().finished());
  ASSERT_EQ(h.sent<terminal_event::BlockExecutionStarted>().size(), 1u);
  EXPECT_EQ(h.sent<terminal_event::BlockExecutionStarted>()[0].command, "ls");

  block.finish(2);
  EXPECT_EQ(block.state(), BlockState::DoneWithExecution);
  EXPECT_EQ(block.exit_code(), 2);
  ASSERT_TRUE(block.completed_ts());
  // Less-or-equal, because both times may fall on the same clock reading.
  EXPECT_LE(block.start_ts()->utc, block.completed_ts()->utc);
  EXPECT_EQ(block.command_text(), "ls");
  const auto completed = h.sent<terminal_event::BlockCompleted>();
  ASSERT_EQ(completed.size(), 1u);
  EXPECT_EQ(completed[0].exit_code, 2);
  EXPECT_EQ(completed[0].command, "ls");

  // A second finish does not keep the executed state, nor a new completion time.
  const LocalDateTime first_completion = *block.completed_ts();
  // Finishing is not idempotent: the executed state is lost and a second completion event goes
  // out, but the first completion time stays.
  block.finish(0);
  EXPECT_EQ(block.state(), BlockState::DoneWithNoExecution);
  EXPECT_EQ(*block.completed_ts(), first_completion);
  EXPECT_EQ(h.sent<terminal_event::BlockCompleted>().size(), 2u);
}

TEST(BlockLifecycle, FinishMovesEachStateByTheTable) {
  const std::pair<BlockState, BlockState> cases[] = {
      {BlockState::BeforeExecution, BlockState::DoneWithNoExecution},
      {BlockState::Executing, BlockState::DoneWithExecution},
      {BlockState::DoneWithExecution, BlockState::DoneWithNoExecution},
      {BlockState::DoneWithNoExecution, BlockState::DoneWithNoExecution},
      {BlockState::Background, BlockState::Background},
      {BlockState::Static, BlockState::Static},
  };
  // Background and static blocks keep their state, while a block already done with execution drops
  // to done with no execution.
  for (const auto& [from, to] : cases) EXPECT_EQ(next_state_after_finish(from), to) << state_name(from);

  BlockHarness h;
  Block never_ran = h.make();
  never_ran.finish(0);
  EXPECT_EQ(never_ran.state(), BlockState::DoneWithNoExecution);

  Block background = h.make();
  // The session id comes from this call, since no precmd reaches this block.
  background.start_as_background(3);
  print(background.receiving_grid().grid(), "job done\n");
  EXPECT_EQ(background.state(), BlockState::Background);
  EXPECT_EQ(background.session_id, 3u);
  background.finish(0);
  EXPECT_EQ(background.state(), BlockState::Background);
}

TEST(BlockLifecycle, ExecutionStartedIsSentOnlyOnceBootstrapped) {
  for (const auto& [stage, expected] :
       {std::pair{BootstrapStage::Bootstrapped, 0u}, std::pair{BootstrapStage::PostBootstrapPrecmd, 1u}}) {
    // A fresh harness for each stage keeps the event counts apart. The same command sends nothing
    // at Bootstrapped and one event at PostBootstrapPrecmd.
    BlockHarness h;
    Block block = h.make(stage);
    run_command(block, "make", "");
    EXPECT_EQ(h.sent<terminal_event::BlockExecutionStarted>().size(), expected);
  }
}

TEST(BlockLifecycle, InBandGeneratorCommandsAreRecognisedByTheirFullPrefix) {
  const std::pair<std::string_view, bool> cases[] = {
      {"Kivo-Run-GeneratorCommand 'git branch' -ErrorAction SilentlyContinue", true},
      {"kivo_run_generator_command git status", true},
      {"Kivo-Run-GeneratorCommand", false},
      {"echo Kivo-Run-GeneratorCommand x", false},
  };
  // The name has to open the command and be followed by more text: the bare name is refused, and
  // so is one placed after echo.
  for (const auto& [command, in_band] : cases) {
    BlockHarness h;
    Block block = h.make();
    block.start_execution(command);
    EXPECT_EQ(block.is_in_band_command(), in_band) << command;
    EXPECT_EQ(h.sent<terminal_event::BlockExecutionStarted>().at(0).in_band, in_band);
  }
}

TEST(BlockPrecmd, RightPromptIsDecodedFromHexAndFinished) {
  BlockHarness h;
  Block block = h.make();
  // ESC [ 3 1 m > ESC [ 0 m
  block.apply_precmd(ansi::PrecmdValue{.rprompt = "1b5b33316d3e1b5b306d"});
  const GridHandler& g = block.rprompt_grid().grid();
  EXPECT_TRUE(block.rprompt_grid().finished());
  // The decoded escape sequences act on the grid instead of being stored as text: the first
  // colours the next cell red and the last resets the colour, leaving one visible character.
  EXPECT_EQ(g.text_in_rows({0, 0}, {0, 0}, {}), ">");
  EXPECT_EQ((*g.row(0))[0].fg(), grid::testing::Color::named(grid::testing::NamedColor::Red));

  // The first string has 19 digits, so its last byte is incomplete; the second holds no hex
  // digits. Either way the right prompt grid is never started, rather than being filled with a
  // part of the value.
  for (std::string_view bad : {"1b5b33316d3e1b5b306", "zz"}) {
    Block other = h.make();
    other.apply_precmd(ansi::PrecmdValue{.rprompt = std::string(bad)});
    EXPECT_FALSE(other.rprompt_grid().started()) << bad;
  }
}

TEST(BlockPrecmd, PromptIsReplayedIntoPromptGridAndWithHonorPs1IntoCommandGrid) {
  BlockHarness h;
  BlockOptions options;
  options.honor_ps1 = true;
  Block block = h.make(BootstrapStage::PostBootstrapPrecmd, options);
  block.apply_precmd(ansi::PrecmdValue{.ps1 = "2420"});  // "$ "
  // Reading all 80 columns gives two characters: the printed trailing space is kept, the untouched
  // cells after it are not.
  EXPECT_EQ(block.prompt_grid().grid().text_in_rows({0, 0}, {0, 79}, {}), "$ ");
  EXPECT_TRUE(block.prompt_grid().finished());
  // The same bytes go to both grids, so with honour-PS1 the command typed later follows the prompt
  // in one grid.
  EXPECT_EQ(block.command_grid().grid().text_in_rows({0, 0}, {0, 79}, {}), "$ ");
  EXPECT_TRUE(block.command_grid().started());

  // Not encoded: used as it stands; honour-PS1 off keeps it out of the command grid.
  Block plain = h.make();
  // Hex decoding would have turned the 24 into a dollar sign, so the unchanged text shows that the
  // flag is obeyed.
  plain.apply_precmd(ansi::PrecmdValue{.ps1 = "24 ", .ps1_is_encoded = false});
  EXPECT_EQ(plain.prompt_grid().grid().text_in_rows({0, 0}, {0, 79}, {}), "24 ");
  EXPECT_EQ(plain.command_grid().grid().text_in_rows({0, 0}, {0, 79}, {}), "");
  EXPECT_EQ(h.sent<terminal_event::HonorPS1OutOfSync>().size(), 0u);
  // A shell value that differs from the block's own setting is adopted and reported once; the
  // precmd above carried no such value and reported nothing.
  plain.apply_precmd(ansi::PrecmdValue{.honor_ps1 = true});
  EXPECT_TRUE(plain.header().honor_ps1());
  EXPECT_EQ(h.sent<terminal_event::HonorPS1OutOfSync>().size(), 1u);
}

TEST(BlockGridContent, VisiblyEmptyRecognisesNothingAndControlKeyEchoes) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {"   \t  ", true},
      {"^[i^P", true},
      {"  ^P  ", true},
      {"^[i^P x", false},
      {"^[i^P\nmore\nlines", false},
      {"hello", false},
  };
  // Blanks around a control-key echo do not count as content, but one other character or a further
  // line does. Each text is checked both before and after finish, because the answer must not
  // depend on whether the grid is still running.
  for (const auto& [text, empty] : cases) {
    BlockGrid g(grid::GridSize{24, 80, 8, 16}, 100, {}, false, true);
    g.start();
    print(g.grid(), text);
    EXPECT_EQ(g.is_visibly_empty(), empty) << "running: " << text;
    g.finish();
    EXPECT_EQ(g.is_visibly_empty(), empty) << "finished: " << text;
  }
  // A grid that was never started must also answer, with no content lines at all.
  BlockGrid untouched(grid::GridSize{24, 80, 8, 16}, 100, {}, false, true);
  EXPECT_TRUE(untouched.is_visibly_empty());
  EXPECT_EQ(untouched.content_lines(), 0u);
}

TEST(BlockGridContent, ContentLinesAndWidestRow) {
  BlockGrid g(grid::GridSize{5, 20, 8, 16}, 100, {}, false, true);
  g.start();
  print(g.grid(), "ab\nabcdef\nx");
  g.finish();
  EXPECT_EQ(g.content_lines(), 3u);
  EXPECT_EQ(g.widest_row(), 6u);
  // The end point lies one column past the last character: the x is at row 2, column 0, so the
  // column is 1.
  EXPECT_EQ(g.end_point(), (grid::Point{2, 1}));
}

// What a command printed below or after the place it left the cursor stays in its block.
TEST(BlockCompletion, OutputPastTheFinalCursorIsKept) {
  struct Case {
    const char* what;
    std::function<void(GridHandler&)> output;
    std::string text;
  };
  const Case cases[] = {
      {"plain lines", [](GridHandler& g) { print(g, "a\nb\n"); }, "a\nb"},
      {"cursor moved up", [](GridHandler& g) { print(g, "first\nsecond\nthird\n"); g.move_up(2); }, "first\nsecond\nthird"},
      {"progress line ended by a return", [](GridHandler& g) { print(g, "Downloading 100%"); g.carriage_return(); },
       "Downloading 100%"},
      {"a full row", [](GridHandler& g) { print(g, std::string(80, 'x')); g.carriage_return(); }, std::string(80, 'x')},
      {"rows erased after the cursor", [](GridHandler& g) { print(g, "keep\ngone\n"); g.move_up(1); g.clear_line(ansi::LineClearMode::All); },
       "keep"},
  };
  for (const Case& c : cases) {
    BlockHarness h;
    Block block = h.make();
    // The command is started with no output, so the case alone decides what is in the grid and
    // where the cursor rests at finish.
    run_command(block, "cmd", "");
    c.output(block.receiving_grid().grid());
    // Finish has to keep rows by content, not by cursor. In the second case the cursor goes from
    // row 3 up to row 1 while "third" sits on row 2; cutting at the cursor would lose it. Erased
    // rows are the opposite case: their text must not come back.
    block.finish(0);
    const auto& g = block.output_grid();
    // Stops the test at zero lines, since the unsigned subtraction below would wrap to a huge row
    // number.
    ASSERT_GT(g.content_lines(), 0u) << c.what;
    std::string text = g.grid().text_in_rows({0, 0}, {g.content_lines() - 1, g.grid().columns() - 1}, {});
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    EXPECT_EQ(text, c.text) << c.what;
  }
}

TEST(BlockCompletion, TrivialCommandsAreNamedOnlyWhenBootstrapped) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"cd", "cd"}, {"cd /tmp", std::nullopt}, {"", ""}, {"whoami", "whoami"}, {"make", std::nullopt}};
  // The whole command has to match: "cd" is named, "cd /tmp" is not. An empty command yields an
  // empty string, which differs from no value.
  for (const auto& [command, trivial] : cases) {
    BlockHarness h;
    Block block = h.make();
    run_command(block, command, "");
    block.finish(0);
    EXPECT_EQ(h.sent<terminal_event::BlockCompleted>().at(0).trivial_command, trivial) << command;
  }
  BlockHarness h;
  // At this earlier stage the completion event is still sent, only without the name.
  Block early = h.make(BootstrapStage::Bootstrapped);
  run_command(early, "cd", "");
  early.finish(0);
  EXPECT_EQ(h.sent<terminal_event::BlockCompleted>().at(0).trivial_command, std::nullopt);
}

TEST(BlockPromptMarks, RightPromptOpensAndClosesItsGrid) {
  BlockHarness h;
  Block block = h.make();
  block.on_prompt_marker(ansi::PromptMarker::PromptStart);
  print(block.prompt_grid().grid(), "$ ");
  block.on_prompt_marker(ansi::PromptMarker::RPromptStart);
  EXPECT_TRUE(block.rprompt_grid().started());
  print(block.rprompt_grid().grid(), "12:00");
  // One end mark finishes the right prompt grid and sends the single prompt update.
  block.on_prompt_marker(ansi::PromptMarker::PromptEnd);
  EXPECT_TRUE(block.rprompt_grid().finished());
  EXPECT_EQ(block.header().last_prompt_marker(), ansi::PromptMarker::PromptEnd);
  EXPECT_EQ(h.sent<terminal_event::PromptUpdated>().size(), 1u);
  // An end mark with no prompt open changes nothing.
  block.on_prompt_marker(ansi::PromptMarker::PromptEnd);
  EXPECT_EQ(h.sent<terminal_event::PromptUpdated>().size(), 1u);
}

TEST(BlockFilter, BadQueryKeepsThePreviousFilterAndStoresTheSettings) {
  BlockHarness h;
  Block block = h.make();
  run_command(block, "cat log", "error one\nfine\nerror two\n");
  block.set_filter(BlockFilterSettings{.query = "error", .enabled = true});
  ASSERT_TRUE(block.output_grid().grid().filter());
  // An unclosed group is not a valid regex. The grid goes on filtering by "error", while the
  // stored settings already hold the new query, so the two can differ.
  block.set_filter(BlockFilterSettings{.query = "(", .is_regex = true, .enabled = true});
  EXPECT_TRUE(block.output_grid().grid().filter());
  EXPECT_EQ(block.filter()->query, "(");
  // Disabling takes the filter off the grid but keeps the settings stored.
  block.set_filter(BlockFilterSettings{.query = "error", .enabled = false});
  EXPECT_FALSE(block.output_grid().grid().filter());
  EXPECT_FALSE(block.filter()->enabled);
}

}  // namespace
}  // namespace kivo::terminal::model::block::testing
