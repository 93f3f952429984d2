/*
 * Takes single blocks through prompt, command, output and finish, and checks the height, section
 * offsets and hidden state they report, in units of terminal lines. The harness collects scheduled
 * tasks instead of running them, so a test decides when output becomes visible. The expected sums
 * use the fixture's distinct paddings, so a padding counted twice or left out changes the total.
 * Each harness is declared before its blocks because their callbacks point back into it.
 */
#include <gtest/gtest.h>

#include <thread>

#include "block_fixture.h"

namespace kivo::terminal::model::block::testing {
namespace {

// Widened from float on purpose: 0.2f as a double differs from 0.2 by more than EXPECT_DOUBLE_EQ
// tolerates.
constexpr double kShort = static_cast<double>(0.2f);

TEST(BlockGeometry, OutputAppearsWhenTheVisibilityTimerFires) {
  BlockHarness h;
  Block block = h.make(BootstrapStage::PostBootstrapPrecmd, padded());
  EXPECT_FALSE(block.is_hidden());
  // No height does not mean hidden: the block is not hidden, yet it takes up no lines until its
  // output is shown.
  EXPECT_EQ(block.height_in_lines(), 0);

  run_command(block, "ls", "a\nb\nc");
  // Started but not yet visible: nothing of the output area counts.
  EXPECT_EQ(block.output_height(), 0);
  EXPECT_EQ(block.padding_middle_height(), 0);
  EXPECT_EQ(block.height_in_lines(), 0);
  ASSERT_FALSE(h.timers.empty());
  EXPECT_EQ(h.timers.front().first, std::chrono::milliseconds(50));

  // Runs the stored tasks at once, whatever their delay, so no real time passes here.
  h.fire_timers();
  EXPECT_TRUE(block.output_visible());
  EXPECT_GT(h.wakeups, 0);
  block.finish(0);
  // top 1 + prompt 2 + command padding 0.5 + command 1 + middle 0.25 + output 3 + bottom 0.75
  EXPECT_DOUBLE_EQ(block.height_in_lines(), 1 + 2 + 0.5 + 1 + 0.25 + 3 + 0.75);
  // Offsets count from the block's top: the output starts at 4.75 and the command at 3.5, one
  // command row and the middle padding apart.
  EXPECT_DOUBLE_EQ(block.output_grid_top(), 1 + 2 + 0.5 + 1 + 0.25);
  EXPECT_DOUBLE_EQ(block.command_grid_top(), 1 + 2 + 0.5);

  // Hiding the output drops its 3 rows and the bottom padding but keeps the middle padding: 8.5
  // becomes 4.75.
  block.output_hidden = true;
  EXPECT_DOUBLE_EQ(block.height_in_lines(), 1 + 2 + 0.5 + 1 + 0.25);
  block.hidden_by_view = true;
  EXPECT_EQ(block.height_in_lines(), 0);
}

TEST(BlockGeometry, RunningBlockLatchesTheShortBottomPaddingAfter50Ms) {
  BlockHarness h;
  Block block = h.make(BootstrapStage::PostBootstrapPrecmd, padded());
  run_command(block, "sleep 1", "");
  h.fire_timers();
  EXPECT_DOUBLE_EQ(block.padding_bottom_height(), 0.75);
  // This padding follows the real clock, not the harness's timers, so the test has to sleep past
  // the 50 ms mark.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_DOUBLE_EQ(block.padding_bottom_height(), kShort);
  EXPECT_TRUE(block.long_running());
  block.finish(0);
  EXPECT_DOUBLE_EQ(block.padding_bottom_height(), 0.75);
}

TEST(BlockGeometry, BannersAreMeasuredInPixels) {
  BlockHarness h;
  // At 20 pixels a line, 3.2 lines are 64 pixels and 4.4 are 88.
  for (const auto& [kind, lines] : {std::pair{BannerKind::Subshell, 3.2}, std::pair{BannerKind::SshSession, 4.4}}) {
    Block block = h.make(BootstrapStage::PostBootstrapPrecmd, padded());
    run_command(block, "ssh host", "x");
    block.finish(0);
    block.banner = kind;
    // The fixture's cells are 20 pixels high.
    EXPECT_NEAR(block.banner_height(), lines, 1e-6);
    // With a banner the top padding is 12 pixels, 0.6 of a line, in place of the 1.0 from
    // padded().
    EXPECT_NEAR(block.padding_top_height(), 0.6, 1e-6);
  }
}

TEST(BlockGeometry, HiddenBlocks) {
  BlockHarness h;
  Block initialization = h.make(BootstrapStage::KivoInput);
  EXPECT_TRUE(initialization.is_hidden());
  initialization.show_initialization_block = true;
  EXPECT_FALSE(initialization.is_hidden());

  Block background = h.make();
  background.start_as_background(std::nullopt);
  EXPECT_TRUE(background.is_hidden());
  print(background.output_grid().grid(), "done\n");
  EXPECT_FALSE(background.is_hidden());
  // The harness is shared by the blocks of this test, so the newest timer is the last in the list.
  EXPECT_EQ(h.timers.back().first, std::chrono::milliseconds(100));
  h.fire_timers();
  // Unfinished background output: the short padding whatever its age.
  EXPECT_DOUBLE_EQ(background.padding_bottom_height(), kShort);

  Block in_band = h.make();
  // The command text is what makes this block hidden; a fresh block at this stage is not.
  in_band.start_execution("kivo_run_generator_command git branch");
  EXPECT_TRUE(in_band.is_hidden());
  in_band.show_in_band_command_blocks = true;
  EXPECT_FALSE(in_band.is_hidden());

  Block agent = h.make();
  agent.ai_metadata = AiMetadata{.hidden = true};
  EXPECT_TRUE(agent.is_hidden());
}

TEST(BlockGeometry, FilteredOutputCountsDisplayedRows) {
  BlockHarness h;
  Block block = h.make(BootstrapStage::PostBootstrapPrecmd, padded());
  std::string output;
  // Rows 0, 40 and 80 say "match", so the filter leaves 3, while the content count stays at 100;
  // the newline at the end adds no row.
  for (int i = 0; i < 100; ++i) output += (i % 40 == 0 ? "match " : "line ") + std::to_string(i) + "\n";
  run_command(block, "cat", output);
  block.finish(0);
  block.set_filter(BlockFilterSettings{.query = "match", .enabled = true});
  EXPECT_EQ(block.output_height(), 3);
  EXPECT_EQ(block.output_content_lines(), 100);
}

}  // namespace
}  // namespace kivo::terminal::model::block::testing

namespace kivo::terminal::model::block::testing {
namespace {

TEST(BlockGeometry, DebugLineAndHiddenInvocationsAndNewPaddings) {
  BlockHarness h;
  BlockOptions options = padded();
  options.debug_extra_line = true;
  Block block = h.make(BootstrapStage::PostBootstrapPrecmd, options);
  run_command(block, "ls", "a\nb\nc");
  // No timer is fired in this test: finishing the block is enough for its output to count.
  block.finish(0);
  // top 1 + prompt 2 + command padding 0.5 + command 1 + middle 0.25 + output 3 + debug 0.25 + 1 + bottom 0.75
  EXPECT_DOUBLE_EQ(block.height_in_lines(), 1 + 2 + 0.5 + 1 + 0.25 + 3 + 0.25 + 1 + 0.75);

  // Only the prompt's 2 rows, the command, the 3 output rows and the debug row remain, 7 in all;
  // the 0.25 beside the debug line goes too, so it follows the paddings.
  block.set_paddings(BlockPaddings{.padding_top = 0, .command_padding_top = 0, .padding_middle = 0, .padding_bottom = 0});
  EXPECT_DOUBLE_EQ(block.height_in_lines(), 2 + 1 + 3 + 1);

  // An invocation alone does not hide the block; its `hidden` flag does, and the height then drops
  // to 0.
  block.env_var_invocation = EnvVarInvocation{"collection-1", false};
  EXPECT_FALSE(block.is_hidden());
  block.env_var_invocation->hidden = true;
  EXPECT_TRUE(block.is_hidden());
  EXPECT_EQ(block.height_in_lines(), 0);
}

}  // namespace
}  // namespace kivo::terminal::model::block::testing
