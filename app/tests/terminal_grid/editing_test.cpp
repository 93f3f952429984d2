/*
 * Runs editing operations on small grids and compares the screen, the history and the cursor that
 * result. A table covers edits of characters, lines and scroll regions, each case on a new grid
 * with its expected rows. The clearing tests run with flat storage on and off and watch which rows
 * go to history, stay or vanish. The last test saves the cursor, changes its state and checks what
 * a restore brings back.
 */
#include <functional>

#include "grid_fixture.h"

namespace kivo::terminal::model::grid::testing {
namespace {

using Ops = std::function<void(GridHandler&)>;
using ansi::ClearMode;
using ansi::LineClearMode;

struct EditCase {
  const char* name;
  std::uint64_t lines, cols;
  Ops ops;
  // One string for each screen row, top to bottom and full width; a dot stands for an empty cell.
  std::vector<std::string> screen;
};

TEST(GridEditing, TableOfOperationsAndScreens) {
  // Fills a 5-column line before moving the cursor, so that edits start inside a full row.
  auto abcde = [](GridHandler& g, std::uint64_t col) {
    print(g, "abcde");
    g.goto_col(Column(col));
  };
  // Counts beyond the margin are cut: deleting 7 at column 5 of 10 clears the 5 cells that remain.
  // Deleting 2 at column 1 of "abcde" drops b and c and pulls d and e left, while inserting 2
  // there pushes d and e off the row. Wide characters take two cells, so an edit touching one half
  // has to blank the other, or half a character would remain.
  const EditCase cases[] = {
      {"erase chars past the end", 1, 5, [&](auto& g) { abcde(g, 2); g.erase_chars(100); }, {"ab..."}},
      {"delete chars", 1, 10,
       [](auto& g) { print(g, "0123456789"); g.goto_col(Column{5}); g.delete_chars(7); }, {"01234....."}},
      {"delete chars shifts the rest left", 1, 5, [&](auto& g) { abcde(g, 1); g.delete_chars(2); }, {"ade.."}},
      {"insert blank", 1, 5, [&](auto& g) { abcde(g, 1); g.insert_blank(2); }, {"a..bc"}},
      // An edit that cuts a wide character in two blanks both of its halves.
      {"delete chars from a wide character's second half", 1, 6,
       [](auto& g) { print(g, "a\u4e2db"); g.goto_col(Column{2}); g.delete_chars(1); }, {"a.b..."}},
      {"delete chars up to a wide character's second half", 1, 6,
       [](auto& g) { print(g, "ab\u4e2dc"); g.goto_col(Column{1}); g.delete_chars(2); }, {"a.c..."}},
      {"erase chars ending on a wide character's first half", 1, 5,
       [](auto& g) { print(g, "ab\u4e2dc"); g.goto_col(Column{1}); g.erase_chars(2); }, {"a...c"}},
      {"insert blank on a wide character's second half", 1, 6,
       [](auto& g) { print(g, "a\u4e2db"); g.goto_col(Column{2}); g.insert_blank(1); }, {"a...b."}},
      {"insert blank pushing a wide character over the margin", 1, 5,
       [](auto& g) { print(g, "ab\u4e2d"); g.goto_col(Column{0}); g.insert_blank(2); }, {"..ab."}},
      {"clear line right", 1, 5, [&](auto& g) { abcde(g, 2); g.clear_line(LineClearMode::Right); }, {"ab..."}},
      {"clear line left is inclusive", 1, 5, [&](auto& g) { abcde(g, 3); g.clear_line(LineClearMode::Left); }, {"....e"}},
      {"clear line all", 1, 5, [&](auto& g) { abcde(g, 3); g.clear_line(LineClearMode::All); }, {"....."}},
      {"clear below", 3, 3,
       [](auto& g) { print(g, "abc\ndef\nghi"); g.goto_point(VisibleRow{1}, Column{1}); g.clear_screen(ClearMode::Below); },
       {"abc", "d..", "..."}},
      {"clear above", 3, 3,
       [](auto& g) { print(g, "abc\ndef\nghi"); g.goto_point(VisibleRow{1}, Column{1}); g.clear_screen(ClearMode::Above); },
       {"...", "..f", "ghi"}},
      {"decaln", 2, 2, [](auto& g) { g.decaln(); }, {"EE", "EE"}},
      {"insert lines inside the region", 4, 2,
       [](auto& g) { print(g, "a\nb\nc\nd"); g.goto_point(VisibleRow{1}, Column{0}); g.insert_blank_lines(2); },
       {"a.", "..", "..", "b."}},
      {"insert lines outside the region do nothing", 4, 2,
       [](auto& g) {
         print(g, "a\nb\nc\nd");
         g.set_scrolling_region(VisibleRow{0}, VisibleRow{1});
         // Row 3 is outside the region of rows 0 and 1, so the insertion must leave all four rows
         // alone.
         g.goto_point(VisibleRow{3}, Column{0});
         g.insert_blank_lines(1);
       },
       {"a.", "b.", "c.", "d."}},
      {"delete lines", 4, 2,
       [](auto& g) { print(g, "a\nb\nc\nd"); g.goto_point(VisibleRow{1}, Column{0}); g.delete_lines(2); },
       {"a.", "d.", "..", ".."}},
      {"scroll region keeps the lines outside it", 5, 2,
       [](auto& g) {
         print(g, "a\nb\nc\nd\ne");
         g.set_scrolling_region(VisibleRow{1}, VisibleRow{3});  // lines 1 .. 3
         g.goto_point(VisibleRow{3}, Column{0});
         // The cursor is on the region's bottom row, so the feed scrolls rows 1 to 3 only: b drops
         // out, c and d move up, and X lands on the freed row. Rows a and e do not move.
         g.linefeed();
         print(g, "X");
       },
       {"a.", "c.", "d.", "X.", "e."}},
      {"scroll up and down within the region", 4, 2,
       [](auto& g) {
         print(g, "a\nb\nc\nd");
         g.set_scrolling_region(VisibleRow{1}, VisibleRow{2});
         // Scrolling up leaves c and a blank in rows 1 and 2; scrolling down by 2, the region's
         // full height, then pushes c out as well. Nothing that was scrolled out comes back.
         g.scroll_up(1);
         g.scroll_down(2);
       },
       {"a.", "..", "..", "d."}},
      {"line feed below the region on the last line does nothing", 3, 2,
       [](auto& g) {
         print(g, "a\nb\nc");
         g.set_scrolling_region(VisibleRow{0}, VisibleRow{1});
         g.goto_point(VisibleRow{2}, Column{0});
         // The cursor is already on the last line and below the region, so the feed can neither
         // move it nor scroll anything.
         g.linefeed();
       },
       {"a.", "b.", "c."}},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    GridHandler g = make_grid(c.lines, c.cols);
    c.ops(g);
    EXPECT_EQ(screen(g), c.screen);
  }
}

TEST(GridEditing, ErasedCellsKeepTheCurrentBackground) {
  GridHandler g = make_grid(1, 4);
  print(g, "abcd");
  g.terminal_attribute(ansi::Attr{ansi::Attr::Kind::Background, Color::named(NamedColor::Blue)});
  g.goto_col(Column{1});
  g.erase_chars(2);
  // Erasing fills cells with the cursor's background, not the default one.
  EXPECT_EQ(cell_at(g, 0, 1).bg(), Color::named(NamedColor::Blue));
  // An erased cell holds 0, not a space character; column 3 is past the two erased cells and keeps
  // its letter.
  EXPECT_EQ(cell_at(g, 0, 1).c, 0u);
  EXPECT_EQ(cell_at(g, 0, 3).c, U'd');
}

class GridClearing : public ::testing::TestWithParam<bool> {};

TEST_P(GridClearing, ClearAboveKeepsTheScrollback) {
  // Declared before the grid, so the flag is set when the grid is built and is destroyed after it.
  FlatStorageFlag flag(GetParam());
  GridHandler g = make_grid(2, 3);
  print(g, "one\ntwo\nsix\nten");
  ASSERT_EQ(g.history_size(), 2u);
  // The cursor is on the bottom row, so this clears from the top of the screen down to it; "one"
  // and "two" are above the screen and must stay.
  g.clear_screen(ClearMode::Above);
  EXPECT_EQ(all_rows(g)[0], "one");
  EXPECT_EQ(all_rows(g)[1], "two");
  EXPECT_EQ(g.history_size(), 2u);
}

TEST_P(GridClearing, ClearAllMovesTheScreenIntoHistoryAndKeepsTheCursor) {
  FlatStorageFlag flag(GetParam());
  GridHandler g = make_grid(3, 3);
  print(g, "abc\nd");
  g.clear_screen(ClearMode::All);
  // The whole screen of three rows moves, including the blank last one, not just the two rows with
  // text.
  EXPECT_EQ(g.history_size(), 3u);
  EXPECT_EQ(all_rows(g)[0], "abc");
  EXPECT_EQ(screen(g), (std::vector<std::string>{"...", "...", "..."}));
  EXPECT_EQ(g.cursor().point, (ScreenPoint{1, 1}));
  // Saved drops the history that the previous clear has just filled.
  g.clear_screen(ClearMode::Saved);
  EXPECT_EQ(g.history_size(), 0u);
}

TEST_P(GridClearing, ResetAndClearKeepsOnlyTheCursorLineAndRescansIt) {
  FlatStorageFlag flag(GetParam());
  GridHandler g = make_grid(10, 12);
  for (int i = 0; i < 15; ++i) print(g, "ab\n");
  print(g, "$ 10.1.2.3");
  const ScreenPoint before = g.cursor().point;
  g.reset_and_clear();
  EXPECT_EQ(g.history_size(), 0u);
  EXPECT_EQ(screen(g)[0], "$ 10.1.2.3..");
  for (std::size_t i = 1; i < 10; ++i) EXPECT_EQ(screen(g)[i], "............");
  // The kept line moves to the top row, so the cursor's row becomes 0 while its column stays as it
  // was.
  EXPECT_EQ(g.cursor().point, (ScreenPoint{0, before.col}));
  // The kept line is scanned as the only dirty row.
  EXPECT_EQ(g.secret_index().size(), 1u);
  EXPECT_TRUE(g.secrets_up_to_date());
}

TEST_P(GridClearing, DeletedLinesGoToHistory) {
  FlatStorageFlag flag(GetParam());
  GridHandler g = make_grid(3, 2);
  print(g, "a\nb\nc");
  g.goto_point(VisibleRow{1}, Column{0});
  // The deleted row goes to history even though it was not the top row of the screen; "a" stays
  // above it on the screen.
  g.delete_lines(1);
  EXPECT_EQ(screen(g), (std::vector<std::string>{"a.", "c.", ".."}));
  EXPECT_EQ(g.history_size(), 1u);
  EXPECT_EQ(all_rows(g)[0], "b.");
}

INSTANTIATE_TEST_SUITE_P(FlatStorageOnAndOff, GridClearing, ::testing::Bool());

TEST(GridEditing, SaveAndRestoreCursorKeepTemplateCharsetsAndOriginMode) {
  GridHandler g = make_grid(5, 5);
  g.goto_point(VisibleRow{2}, Column{3});
  g.terminal_attribute(ansi::Attr{ansi::Attr::Kind::Italic});
  g.configure_charset(ansi::CharsetIndex::G0, ansi::StandardCharset::SpecialCharacterAndLineDrawing);
  // The position, italic and the line-drawing charset are saved here while origin mode is off. The
  // lines up to the restore change all four, so a value that was not saved would show up in the
  // checks.
  g.save_cursor_position();
  g.set_mode(ansi::Mode{ansi::Mode::Kind::Origin});
  g.goto_point(VisibleRow{0}, Column{0});
  g.terminal_attribute(ansi::Attr{ansi::Attr::Kind::Reset});
  g.configure_charset(ansi::CharsetIndex::G0, ansi::StandardCharset::Ascii);
  g.restore_cursor_position();
  EXPECT_EQ(g.cursor().point, (ScreenPoint{2, 3}));
  EXPECT_TRUE(g.cursor().template_cell.flags & cflags::ITALIC);
  EXPECT_EQ(g.cursor().charsets[0], 1);
  EXPECT_FALSE(g.mode() & term_mode::ORIGIN) << "saved without origin mode";
  g.set_mode(ansi::Mode{ansi::Mode::Kind::Origin});
  g.save_cursor_position();
  // The reverse of the first round: origin mode is on when saved and off before the restore, so
  // restoring has to switch it on as well as off.
  g.unset_mode(ansi::Mode{ansi::Mode::Kind::Origin});
  g.restore_cursor_position();
  EXPECT_TRUE(g.mode() & term_mode::ORIGIN) << "saved with origin mode";
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing
