// The block-list selection over real blocks: commands run through the escape-sequence processor
// into a block list, then selected by block-list rows as the terminal view does.
#include <gtest/gtest.h>

#include "selection_session.h"

namespace {

using namespace kivo::terminal::model;
using blocks::selection::BlockGridKind;
using blocks::selection::CellRange;
using blocks::selection::GridPosition;
using blocks::selection::SelectionType;
using blocks::selection::Side;
using selection_test::kColumns;
using selection_test::kFirst;
using selection_test::Session;
namespace sel = blocks::selection;

GridPosition pos(std::size_t block, BlockGridKind grid, std::uint64_t row, std::uint64_t col) {
  return {block, grid, {row, col}};
}

TEST(BlockSelection, RowsOfEverySectionResolveToAGridPoint) {
  for (const bool honor_ps1 : {false, true}) {
    Session s(honor_ps1);
    s.bootstrap();
    s.run("ls", "one\r\ntwo\r\n", "b-1");
    const std::size_t b = kFirst;
    const double top = s.list.heights().block_top(b);
    const auto& block = s.list.blocks()[b];
    const double output_top = top + block.output_grid_top();
    const double command_top = top + block.command_grid_top();
    const BlockGridKind first_grid = honor_ps1 ? BlockGridKind::Prompt : BlockGridKind::PromptAndCommand;
    const std::uint64_t command_last = block.command_grid().content_lines() - 1;
    struct Case {
      double row;
      GridPosition expected;
    };
    const Case cases[] = {
        {top + 0.5, pos(b, first_grid, 0, 0)},                                               // top padding
        {command_top + 0.5, pos(b, BlockGridKind::PromptAndCommand, 0, 7)},                  // command row
        {output_top - 0.5, pos(b, BlockGridKind::PromptAndCommand, command_last, kColumns - 1)},  // middle padding
        {output_top + 1.5, pos(b, BlockGridKind::Output, 1, 7)},                             // second output row
        {output_top + 2.5, pos(b, BlockGridKind::Output, 1, 7)},                             // bottom padding
    };
    for (const Case& c : cases) {
      const auto point = sel::point_at_row(s.list, c.row, 7);
      ASSERT_TRUE(point) << honor_ps1 << " row " << c.row;
      EXPECT_EQ(*point, c.expected) << honor_ps1 << " row " << c.row;
    }
    // Below the last item there is no block.
    EXPECT_FALSE(sel::point_at_row(s.list, s.list.heights().tree().summary().height + 5, 0));
  }
}

TEST(BlockSelection, TextAcrossBlocksJoinsThemAndSkipsHiddenOnes) {
  Session s;
  s.bootstrap();
  s.run("echo one", "alpha beta\r\n", "b-1");
  s.run("echo two", "gamma\r\n", "b-2");
  s.run("echo three", "delta\r\n", "b-3");

  // From the middle of the first block's output to the middle of the third block's command.
  s.select(SelectionType::Simple, s.row(kFirst, BlockGridKind::Output, 0), 6, Side::Left,
           s.row(kFirst + 2, BlockGridKind::PromptAndCommand, 0), 6, Side::Right);
  EXPECT_EQ(s.text(), "beta\necho two\ngamma\necho th");

  const auto ranges = sel::selection_ranges(s.list, false, s.words);
  const auto* range = std::get_if<sel::Range>(&ranges);
  ASSERT_TRUE(range);
  EXPECT_FALSE(range->reversed);
  EXPECT_EQ(range->start.point, pos(kFirst, BlockGridKind::Output, 0, 6));
  EXPECT_EQ(range->end.point, pos(kFirst + 2, BlockGridKind::PromptAndCommand, 0, 6));

  // The middle block hidden: it contributes nothing.
  s.list.toggle_block_hidden(s.list.blocks()[kFirst + 1].id());
  s.list.set_show_bootstrap_blocks(false);  // re-measures every block
  s.select(SelectionType::Simple, s.row(kFirst, BlockGridKind::Output, 0), 6, Side::Left,
           s.row(kFirst + 2, BlockGridKind::PromptAndCommand, 0), 6, Side::Right);
  EXPECT_EQ(s.text(), "beta\necho th");
}

TEST(BlockSelection, EmptyCellSelectionsSelectNothingButAWordClickSelectsTheWord) {
  Session s;
  s.bootstrap();
  s.run("echo", "hello world\r\n", "b-1");
  const double row = s.row(kFirst, BlockGridKind::Output, 0);
  struct Case {
    SelectionType type;
    std::uint64_t from;
    Side from_side;
    std::uint64_t to;
    Side to_side;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {SelectionType::Simple, 3, Side::Left, 3, Side::Left, std::nullopt},   // a click
      {SelectionType::Simple, 3, Side::Right, 4, Side::Left, std::nullopt},  // neighbouring halves
      {SelectionType::Rect, 3, Side::Left, 3, Side::Left, std::nullopt},
      {SelectionType::Simple, 3, Side::Left, 3, Side::Right, "l"},
      {SelectionType::Simple, 1, Side::Left, 8, Side::Right, "ello wor"},
      {SelectionType::Semantic, 7, Side::Left, 7, Side::Left, "world"},
      {SelectionType::Lines, 7, Side::Left, 7, Side::Left, "hello world"},
  };
  for (const Case& c : cases) {
    s.select(c.type, row, c.from, c.from_side, row, c.to, c.to_side);
    const std::optional<std::string> text = s.text();
    if (!c.text) {
      EXPECT_EQ(text.value_or("<none>"), "") << static_cast<int>(c.type) << " " << c.from;
      EXPECT_TRUE(std::holds_alternative<std::monostate>(sel::selection_ranges(s.list, false, s.words)));
    } else {
      EXPECT_EQ(text, c.text) << static_cast<int>(c.type) << " " << c.from;
    }
  }
}

// Ends over something that is not a block move to the nearest block: past the end of the list
// to the last cell of the last output, over the restored-session separator to the start of the
// block after it.
TEST(BlockSelection, EndsOutsideBlocksMoveToTheNearestBlock) {
  std::vector<blocks::RestoredItem> records;
  {
    Session old;
    old.bootstrap();
    old.run("echo old", "saved\r\n", "b-1");
    records.push_back(block::SerializedBlock::from_block(old.list.blocks()[kFirst]));
  }
  Session s(records);
  s.bootstrap();
  s.run("echo new", "fresh\r\n", "n-1");
  const auto& tree = s.list.heights().tree();
  ASSERT_TRUE(tree.items()[1].as<blocks::height_item::RestoredSessionSeparator>());
  const double separator = s.list.heights().block_top(1) - 1.0;  // inside the 1.5 separator lines
  // Restored block 0, then the live blocks: bootstrap (1, 2), "echo new" (3), active (4).
  const std::size_t fresh = 3;
  ASSERT_EQ(s.list.blocks()[fresh].command_text(), "echo new");

  s.select(SelectionType::Simple, separator, 4, Side::Left, s.row(fresh, BlockGridKind::Output, 0), 2, Side::Right);
  auto resolved = sel::selection_range(s.list, *s.list.selection(), false);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->first.point, pos(fresh, BlockGridKind::PromptAndCommand, 0, 0));
  EXPECT_EQ(resolved->first.side, Side::Left);
  EXPECT_EQ(s.text(), "echo new\nfre");

  const double beyond = tree.summary().height + 3;
  s.select(SelectionType::Simple, s.row(fresh, BlockGridKind::Output, 0), 1, Side::Left, beyond, 0, Side::Left);
  resolved = sel::selection_range(s.list, *s.list.selection(), false);
  ASSERT_TRUE(resolved);
  const std::size_t last = s.list.blocks().size() - 1;
  const bool active_shown = s.list.blocks()[last].height_in_lines() > 0;
  const std::size_t expected_block = active_shown ? last : fresh;
  EXPECT_EQ(resolved->second.point.block_index, expected_block);
  EXPECT_EQ(resolved->second.point.grid, BlockGridKind::Output);
  EXPECT_EQ(resolved->second.point.inner.col, kColumns - 1);
  EXPECT_EQ(resolved->second.side, Side::Right);
  EXPECT_EQ(s.text()->substr(0, 4), "resh");
}

TEST(BlockSelection, InvertedListsOrderTheLargerRowFirst) {
  Session s;
  s.bootstrap();
  s.run("echo a", "first\r\n", "b-1");
  s.run("echo b", "second\r\n", "b-2");
  // Newest first on screen: the drag goes from the newer block down to the older one.
  const double newer = s.row(kFirst + 1, BlockGridKind::Output, 0);
  const double older = s.row(kFirst, BlockGridKind::Output, 0);
  s.select(SelectionType::Simple, newer, 0, Side::Left, older, 2, Side::Right);
  const auto ranges = sel::selection_ranges(s.list, true, s.words);
  const auto* range = std::get_if<sel::Range>(&ranges);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->start.point, pos(kFirst + 1, BlockGridKind::Output, 0, 0));
  EXPECT_EQ(range->end.point, pos(kFirst, BlockGridKind::Output, 0, 2));
  EXPECT_FALSE(range->reversed);
  // Pieces in screen order: the newer block's text first.
  EXPECT_EQ(s.text(true), "second\necho a\nfir");
}

TEST(BlockSelection, CellRangesCoverWholeWideCharacters) {
  Session s;
  s.bootstrap();
  s.run("echo", "a\xe4\xb8\xad" "b\xe4\xb8\xad\r\n", "b-1");  // a 中 b 中: columns 0, 1-2, 3, 4-5
  const double row = s.row(kFirst, BlockGridKind::Output, 0);
  // From the right half of the first wide character to the left half of the second.
  s.select(SelectionType::Simple, row, 2, Side::Left, row, 4, Side::Right);
  const auto cells = sel::selected_cell_ranges(s.list, false, s.words);
  ASSERT_TRUE(cells);
  ASSERT_EQ(cells->size(), 1u);
  EXPECT_EQ((*cells)[0].first_column, 1u);
  EXPECT_EQ((*cells)[0].last_column, 5u);
  EXPECT_EQ((*cells)[0].first_row, row - 0.5);
}

TEST(BlockSelection, RectangleGivesOneRangePerRowAcrossBlocks) {
  Session s;
  s.bootstrap();
  s.run("echo a", "abcdef\r\nghijkl\r\n", "b-1");
  s.run("echo b", "mnopqr\r\n", "b-2");
  const double from = s.row(kFirst, BlockGridKind::Output, 0);
  const double to = s.row(kFirst + 1, BlockGridKind::Output, 0);
  s.select(SelectionType::Rect, from, 1, Side::Left, to, 3, Side::Right);
  const auto cells = sel::selected_cell_ranges(s.list, false, s.words);
  ASSERT_TRUE(cells);
  // Two output rows, the next block's command row, its output row.
  ASSERT_EQ(cells->size(), 4u);
  for (const CellRange& c : *cells) {
    EXPECT_EQ(c.first_column, 1u);
    EXPECT_EQ(c.last_column, 3u);
    EXPECT_EQ(c.first_row, c.last_row);
  }
  EXPECT_EQ(s.text(), "bcd\nhij\ncho\nnop");
}

TEST(BlockSelection, AWordSelectionStartedOnAHighlightedLinkCoversTheLink) {
  Session s;
  s.bootstrap();
  s.run("echo", "see a-b.c/d!x\r\n", "b-1");
  const double row = s.row(kFirst, BlockGridKind::Output, 0);
  s.list.highlighted_link() = sel::HighlightedLink{kFirst, BlockGridKind::Output, {0, 4}, {0, 12}};
  sel::start_selection(s.list, row, 6, SelectionType::Semantic, Side::Left);
  ASSERT_TRUE(s.list.selection()->link_range);
  EXPECT_EQ(s.text(), "a-b.c/d!x");
  // Outside the link's cells, no link range is kept.
  sel::start_selection(s.list, row, 1, SelectionType::Semantic, Side::Left);
  EXPECT_FALSE(s.list.selection()->link_range);
  EXPECT_EQ(s.text(), "see");
  EXPECT_EQ(s.selection_events(), 2u);
}

TEST(BlockSelection, RichItemsContributeTheirViewsSelectedText) {
  Session s;
  s.bootstrap();
  s.run("echo a", "first\r\n", "b-1");
  // An AI answer between the two blocks, two lines high.
  s.list.insert_rich_content_at(kFirst + 1, {blocks::height_item::RichContent{7, 2.0, false}});
  s.run("echo b", "second\r\n", "b-2");
  const sel::RichItemText views = [](std::uint64_t id, bool) -> std::optional<std::string> {
    if (id == 7) return "ai answer";
    return std::nullopt;
  };
  s.select(SelectionType::Simple, s.row(kFirst, BlockGridKind::Output, 0), 0, Side::Left,
           s.row(kFirst + 1, BlockGridKind::Output, 0), 2, Side::Right);
  EXPECT_EQ(sel::selected_text(s.list, false, s.words, views), "first\nai answer\necho b\nsec");

  // A selection inside the answer resolves to no grid range; the view's own text is taken.
  const double below_answer = s.list.heights().block_top(kFirst + 1);
  s.select(SelectionType::Simple, below_answer - 1.5, 0, Side::Left, below_answer - 0.5, 4, Side::Right);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(sel::selection_ranges(s.list, false, s.words)));
  EXPECT_EQ(sel::selected_text(s.list, false, s.words, views), "ai answer");
}

}  // namespace
