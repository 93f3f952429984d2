// Where a block sends images and typed keys, its sections by offset and its width-independent
// points.
#include <gtest/gtest.h>

#include <thread>

#include "block_fixture.h"
#include "terminal/model/block/block_point.h"

namespace kivo::terminal::model::block::testing {
namespace {

using Kind = BlockSection::Kind;

TEST(BlockSections, OffsetsAndLookupAgreeSectionBySection) {
  BlockHarness h;
  // The heights add up to 8.5 lines: 1 + 2 + 0.5 + 1 + 0.25 + 3 + 0.75, so the command starts at
  // 3.5 and the output at 4.75. Changing the padding or the number of output lines shifts both
  // tables below.
  Block block = h.make(BootstrapStage::PostBootstrapPrecmd, padded());
  run_command(block, "ls", "a\nb\nc");
  block.finish(0);
  // top 1 | prompt 2 + command padding 0.5 | command 1 | middle 0.25 | output 3 | bottom 0.75
  const struct {
    BlockSection section;
    double offset;
  } offsets[] = {
      {{Kind::BlockBanner}, 0},       {{Kind::PaddingTop}, 1},      {{Kind::CommandPaddingTop}, 3.5},
      {{Kind::PromptAndCommandGrid, 0.5}, 4}, {{Kind::PaddingMiddle}, 4.5}, {{Kind::OutputGrid, 2}, 6.75},
      {{Kind::PaddingBottom}, 7.75},  {{Kind::EndOfBlock}, 8.5},
  };
  // The two top paddings answer with their lower edge (1 and 3.5), the middle and bottom ones with
  // their upper edge (4.5 and 7.75). A grid section adds its own row: output row 2 lies at 4.75 +
  // 2 = 6.75.
  for (const auto& c : offsets) {
    EXPECT_DOUBLE_EQ(block.section_offset(c.section), c.offset) << static_cast<int>(c.section.kind);
  }
  const struct {
    double y;
    BlockSection expected;
  } lookups[] = {
      {0.5, {Kind::PaddingTop}},
      {2.0, {Kind::CommandPaddingTop}},
      {4.25, {Kind::PromptAndCommandGrid, 0.75}},
      {4.6, {Kind::PaddingMiddle}},
      {6.75, {Kind::OutputGrid, 2}},
      {8.0, {Kind::PaddingBottom}},
      {8.5, {Kind::NotContained}},
      {-1, {Kind::NotContained}},
  };
  // Going back, a y inside a grid gives a fractional row, 4.25 - 3.5 = 0.75, while the 2 prompt
  // lines count as command padding. The block's end is exclusive, so 8.5 is already outside.
  for (const auto& c : lookups) EXPECT_EQ(block.section_at_y(c.y), c.expected) << c.y;
}

TEST(BlockSectionsDeathTest, OffsetOutsideTheBlockStops) {
  BlockHarness h;
  Block block = h.make();
  EXPECT_DEATH((void)block.section_offset({Kind::NotContained}), "Attempt to calculate offset for section not within block");
}

TEST(BlockRouting, ImagesGoToTheGridBeingWritten) {
  BlockHarness h;
  Block block = h.make();
  EXPECT_EQ(block.image_grid(), nullptr);  // before execution, no prompt open: dropped
  block.on_prompt_marker(ansi::PromptMarker::PromptStart);
  EXPECT_EQ(block.image_grid(), nullptr);
  // Only the right prompt opens a target here; the plain prompt start above still left images
  // without a grid.
  block.on_prompt_marker(ansi::PromptMarker::RPromptStart);
  EXPECT_EQ(block.image_grid(), &block.rprompt_grid().grid());
  // A cached right prompt takes no images even while its mark is still open.
  block.rprompt_grid_cached = true;
  EXPECT_EQ(block.image_grid(), nullptr);
  block.on_prompt_marker(ansi::PromptMarker::PromptEnd);
  // From here the output grid is the target, whatever the prompt marks chose before.
  block.start_execution("cat img");
  EXPECT_EQ(block.image_grid(), &block.output_grid().grid());
}

TEST(BlockRouting, TypedKeysGoToTheShellOnceARunningBlockHasTaken50Ms) {
  BlockHarness h;
  Block block = h.make();
  EXPECT_FALSE(block.takes_typed_bytes());  // not started
  run_command(block, "sleep 5", "");
  // Sleeping 60 ms leaves a margin over the 50 ms threshold, which is measured in real time.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_TRUE(block.takes_typed_bytes());
  EXPECT_TRUE(block.long_running());
  block.finish(0);
  EXPECT_FALSE(block.takes_typed_bytes());

  Block background = h.make();
  // A background block takes keys at once, with no waiting time.
  background.start_as_background(std::nullopt);
  EXPECT_TRUE(background.takes_typed_bytes());
}

TEST(BlockPoints, WidthIndependentPointsRoundTripAndRespectTheFilter) {
  BlockHarness h;
  Block block = h.make();
  std::string output;
  for (int i = 0; i < 10; ++i) output += "line" + std::to_string(i) + "\n";
  output += std::string(200, 'w');  // one line over rows 10-12 of 80 columns
  run_command(block, "gen", output);
  const BlockPoint shared = block_point(block, {BlockGridKind::Output, {12, 5}});
  EXPECT_EQ(shared, (BlockPoint{"block-1", GridType::Output, {10, 165}}));
  const auto back = displayed_block_grid_point(block, GridType::Output, {10, 165});
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind, BlockGridKind::Output);
  EXPECT_EQ(back->point, (grid::Point{12, 5}));
  EXPECT_EQ(displayed_block_grid_point(block, GridType::Command, {0, 1})->kind, BlockGridKind::PromptAndCommand);
  // The prompt grids exist for positions only with honour-PS1.
  EXPECT_FALSE(displayed_block_grid_point(block, GridType::Prompt, {0, 0}));

  block.output_grid().grid().set_filter(std::make_shared<re2::RE2>("line[37]"), 0, false);
  EXPECT_EQ(displayed_block_grid_point(block, GridType::Output, {7, 2})->point, (grid::Point{1, 2}));
  EXPECT_FALSE(displayed_block_grid_point(block, GridType::Output, {4, 0}));  // hidden by the filter
  EXPECT_EQ(block_point(block, {BlockGridKind::Output, {1, 2}}).point, (grid::Point{7, 2}));
}

TEST(BlockPointsDeathTest, PromptPointWithoutHonourPs1Stops) {
  BlockHarness h;
  Block block = h.make();
  EXPECT_DEATH((void)block_point(block, {BlockGridKind::Rprompt, {0, 0}}), "Grid for location should exist");
}

}  // namespace
}  // namespace kivo::terminal::model::block::testing
