/*
 * Checks how text is read out of a block across its grids: prompt, right prompt, command, then
 * output. A helper builds a finished honour-PS1 block in which prompt and command share one grid,
 * and selections are then taken over parts of it or over all of it.
 */
#include <gtest/gtest.h>

#include "block_fixture.h"

namespace kivo::terminal::model::block::testing {
namespace {

using K = BlockGridKind;

// Honour-PS1 block whose two-row prompt ends with a line break, then "make all" and its output.
Block honored_block(BlockHarness& h, std::string_view rprompt_hex) {
  BlockOptions options;
  options.honor_ps1 = true;
  Block block = h.make(BootstrapStage::PostBootstrapPrecmd, options);
  block.on_prompt_marker(ansi::PromptMarker::PromptStart);
  // The prompt fills rows 0 and 1 and its final break leaves the cursor on row 2, so the command
  // printed later starts there. The prompt end mark must come before that command, as it fixes
  // where the two parts are split.
  print(block.command_grid().grid(), "~/src\n$\n");
  block.on_prompt_marker(ansi::PromptMarker::PromptEnd);
  block.apply_precmd(ansi::PrecmdValue{.rprompt = std::string(rprompt_hex)});
  print(block.command_grid().grid(), "make all");
  block.start_execution("make all");
  print(block.output_grid().grid(), "cc a.c\ncc b.c\n");
  block.finish(0);
  return block;
}

TEST(BlockText, SelectionAcrossEveryGridReadsThemInOrder) {
  BlockHarness h;
  const Block block = honored_block(h, "31323a3030");  // "12:00"
  const auto* end = std::get_if<prompt_end::At>(&block.header().prompt_end());
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->ends_with_line_break);

  const BlockGridPoint first{K::PromptAndCommand, {0, 0}};
  const BlockGridPoint last{K::Output, {1, 79}};
  // The right prompt lives in its own grid, yet it is read between the prompt and the command that
  // share one.
  EXPECT_EQ(block.text_between(first, last, false, 0), "~/src\n$\n12:00\nmake all\ncc a.c\ncc b.c");
  EXPECT_EQ(block.full_text(5000), "~/src\n$\n12:00\nmake all\ncc a.c\ncc b.c");

  // Inside the command part, rows count from its first row.
  EXPECT_EQ(block.text_between({K::PromptAndCommand, {2, 0}}, {K::PromptAndCommand, {2, 3}}, false, 0), "make");
  // Starts at column 5 of "make all", skipping "make " and taking "all".
  EXPECT_EQ(block.text_between({K::PromptAndCommand, {2, 5}}, {K::Output, {0, 79}}, false, 0), "all\ncc a.c");
  // Backwards across grids gives nothing.
  EXPECT_EQ(block.text_between({K::Output, {0, 0}}, {K::Rprompt, {0, 4}}, false, 0), "");
}

TEST(BlockText, EmptyRightPromptLeavesNoExtraLine) {
  BlockHarness h;
  // With no right prompt, the break before the command must appear once, not twice.
  const Block block = honored_block(h, "");
  EXPECT_EQ(block.text_between({K::PromptAndCommand, {0, 0}}, {K::Output, {1, 79}}, false, 0),
            "~/src\n$\nmake all\ncc a.c\ncc b.c");
}

TEST(BlockText, WithoutHonorPs1TheCommandGridIsReadWhole) {
  BlockHarness h;
  Block block = h.make();
  run_command(block, "ls", "a\nb\nc\n");
  block.finish(0);
  EXPECT_EQ(block.full_text(1), "ls\na\nb\nc");
  EXPECT_EQ(block.text_between({K::Output, {1, 0}}, {K::Output, {2, 79}}, false, 0), "b\nc");
}

}  // namespace
}  // namespace kivo::terminal::model::block::testing
