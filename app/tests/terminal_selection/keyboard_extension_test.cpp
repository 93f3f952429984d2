// Keyboard extension of the block-list selection over real blocks.
#include <gtest/gtest.h>

#include "selection_session.h"

namespace {

using namespace kivo::terminal::model;
using blocks::selection::BlockGridKind;
using blocks::selection::SelectionType;
using blocks::selection::Side;
using selection_test::kColumns;
using selection_test::kFirst;
using selection_test::Session;
namespace sel = blocks::selection;

// A click has both ends on the same side of one cell, so it covers nothing. Extending it up or
// down returns no head, sends no event and leaves it empty.
TEST(KeyboardSelection, AClickGrowsToOneCellLeftOrRightButNotUpOrDown) {
  Session s;
  s.bootstrap();
  s.run("echo", "hello\r\n", "b-1");
  const double row = s.row(kFirst, BlockGridKind::Output, 0);
  for (auto extend : {sel::extend_selection_up, sel::extend_selection_down}) {
    s.select(SelectionType::Simple, row, 2, Side::Left, row, 2, Side::Left);
    const std::size_t events = s.selection_events();
    EXPECT_FALSE(extend(s.list, false, s.words));
    EXPECT_EQ(s.selection_events(), events);
    EXPECT_EQ(s.text(), "");
  }
  s.select(SelectionType::Simple, row, 2, Side::Left, row, 2, Side::Left);
  const auto head = sel::extend_selection_left(s.list, false, s.words);
  ASSERT_TRUE(head);
  // The first step left takes in the clicked cell itself instead of moving to column 1: column 2
  // of "hello" is the selected "l".
  EXPECT_EQ(head->column, 2u);
  EXPECT_EQ(s.text(), "l");
}

TEST(KeyboardSelection, AWordSnapsToCellsAndGrowsByOneCharacter) {
  Session s;
  s.bootstrap();
  s.run("echo", "hello world\r\n", "b-1");
  const double row = s.row(kFirst, BlockGridKind::Output, 0);
  // A double click on the right half of a cell: the anchor comes first.
  s.select(SelectionType::Semantic, row, 1, Side::Right, row, 1, Side::Right);
  // Before this call both ends are on column 1 and the word comes only from the selection type.
  // Snapping turns the word's bounds, columns 0 to 4, into a Simple selection, so later steps move
  // from its edge cell by cell.
  sel::snap_selection(s.list, false, s.words);
  EXPECT_EQ(s.list.selection()->selection_type, SelectionType::Simple);
  EXPECT_EQ(s.text(), "hello");
  const auto head = sel::extend_selection_right(s.list, false, s.words);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->column, 5u);
  EXPECT_EQ(head->row, row);
  EXPECT_EQ(s.text(), "hello ");
  // Back left twice: one character less than the word.
  sel::snap_selection(s.list, false, s.words);
  // The head goes from column 5 to 4 here and to 3 with the next step, leaving columns 0 to 3.
  sel::extend_selection_left(s.list, false, s.words);
  sel::snap_selection(s.list, false, s.words);
  sel::extend_selection_left(s.list, false, s.words);
  EXPECT_EQ(s.text(), "hell");
}

TEST(KeyboardSelection, TheHeadCrossesIntoTheNeighbouringGrids) {
  Session s;
  s.bootstrap();
  s.run("echo a", "first\r\n", "b-1");
  s.run("echo b", "second\r\n", "b-2");
  const std::size_t a = kFirst;
  const std::size_t b = kFirst + 1;
  const double last_output_row = s.row(a, BlockGridKind::Output, 0);

  // Right from the last cell of a block's output: column 0 of the next block's command.
  s.select(SelectionType::Simple, last_output_row, 0, Side::Left, last_output_row, kColumns - 1, Side::Right);
  auto head = sel::extend_selection_right(s.list, false, s.words);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->row, s.row(b, BlockGridKind::PromptAndCommand, 0));
  EXPECT_EQ(head->column, 0u);
  // The blank cells after "first" add no text, although the selection ran to the last column.
  EXPECT_EQ(s.text(), "first\ne");

  // Left from the start of an output: the last column of the command's last line.
  const double output_start = s.row(b, BlockGridKind::Output, 0);
  // The end lies left of the start, so the head is at column 0 with the anchor on its right.
  // Snapping has to keep that direction, or the step left would move the wrong edge.
  s.select(SelectionType::Simple, output_start, 3, Side::Right, output_start, 0, Side::Left);
  sel::snap_selection(s.list, false, s.words);
  head = sel::extend_selection_left(s.list, false, s.words);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->row, s.row(b, BlockGridKind::PromptAndCommand, 0));
  // The head takes the last column of the grid, 19, although "echo b" ends at column 5.
  EXPECT_EQ(head->column, kColumns - 1);

  // Right at the last cell of the last shown block: the head stays.
  const std::size_t last = s.list.blocks().size() - 1;
  // The last block is the active one and may have no height. Then the last shown block is b, and
  // only there does the head have nowhere further to go.
  const std::size_t final_block = s.list.blocks()[last].height_in_lines() > 0 ? last : b;
  const auto& grid = s.list.blocks()[final_block].output_grid();
  // Without a line of output, content_lines() - 1 below would not name a row.
  ASSERT_GT(grid.content_lines(), 0u) << "the last shown block needs output";
  const double end_row = s.row(final_block, BlockGridKind::Output, grid.content_lines() - 1);
  s.select(SelectionType::Simple, end_row, 0, Side::Left, end_row, kColumns - 1, Side::Right);
  head = sel::extend_selection_right(s.list, false, s.words);
  // A head that cannot move is still returned, unlike the empty result for a click extended up or
  // down.
  ASSERT_TRUE(head);
  EXPECT_EQ(head->row, end_row);
  EXPECT_EQ(head->column, kColumns - 1);
}

TEST(KeyboardSelection, AWholeLineExtendedUpKeepsTheLineAndGrowsUpward) {
  Session s;
  s.bootstrap();
  s.run("echo", "one\r\ntwo\r\nthree\r\n", "b-1");
  const double two = s.row(kFirst, BlockGridKind::Output, 1);
  s.select(SelectionType::Lines, two, 1, Side::Right, two, 1, Side::Right);
  sel::snap_selection(s.list, false, s.words);
  // The line selection becomes explicit ends over all columns, 0 to 19, not just the three
  // characters of "two".
  EXPECT_EQ(s.list.selection()->start.point.column, 0u);
  EXPECT_EQ(s.list.selection()->end.point.column, kColumns - 1);
  const auto head = sel::extend_selection_up(s.list, false, s.words);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->row, s.row(kFirst, BlockGridKind::Output, 0));
  // The anchor is now the line's end.
  EXPECT_EQ(s.list.selection()->start.point.row, two);
  // Had the anchor stayed at column 0, a head in the row above would leave the text of "two" out
  // of the selection.
  EXPECT_EQ(s.list.selection()->start.point.column, kColumns - 1);
  EXPECT_EQ(s.text(), "one\ntwo");
}

TEST(KeyboardSelection, DownWalksRowsIntoTheNextBlock) {
  Session s;
  s.bootstrap();
  s.run("echo a", "ab\r\ncd\r\n", "b-1");
  s.run("echo b", "ef\r\n", "b-2");
  const double first = s.row(kFirst, BlockGridKind::Output, 0);
  // Covers the single cell "a", so the head starts in column 0 and keeps that column on the way
  // down.
  s.select(SelectionType::Simple, first, 0, Side::Left, first, 0, Side::Right);
  auto head = sel::extend_selection_down(s.list, false, s.words);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->row, s.row(kFirst, BlockGridKind::Output, 1));
  head = sel::extend_selection_down(s.list, false, s.words);
  ASSERT_TRUE(head);
  // The head lands on the command row itself, passing over the padding lines between the two
  // blocks. With column 0 kept, only the "e" of "echo b" is added.
  EXPECT_EQ(head->row, s.row(kFirst + 1, BlockGridKind::PromptAndCommand, 0));
  EXPECT_EQ(s.text(), "ab\ncd\ne");
}

// Valid columns are 0 to 19 and the head is put at 25 by writing to the selection directly. The
// step left must drop the selection, not clamp the head back into the grid.
TEST(KeyboardSelection, AHeadOutsideItsGridDropsTheSelectionQuietly) {
  Session s;
  s.bootstrap();
  s.run("echo", "one\r\n", "b-1");
  const double row = s.row(kFirst, BlockGridKind::Output, 0);
  s.select(SelectionType::Simple, row, 0, Side::Left, row, 2, Side::Right);
  // A narrower terminal clears a selection anyway; a head past the columns of its grid (as a
  // grid that shrank under it leaves) must not be followed.
  s.list.selection()->end.point.column = kColumns + 5;
  // Counted after the setup, so that the comparison at the end covers the drop alone, which sends
  // no TextSelectionChanged.
  const std::size_t events = s.selection_events();
  EXPECT_FALSE(sel::extend_selection_left(s.list, false, s.words));
  EXPECT_FALSE(s.list.selection());
  EXPECT_EQ(s.selection_events(), events);
}

}  // namespace
