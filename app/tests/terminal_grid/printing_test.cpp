/*
 * Checks what printing and cursor operations leave in the grid. A table pairs short operation
 * sequences with the screen, the cursor and the pending-wrap state they must produce, and one
 * runner plays each row on a fresh grid. Separate tests look at what screen text can't show: cell
 * styles and structural flags, cursor limits under scrolling regions and origin mode, and the
 * inline images that printed text removes. Image tests place images through a helper and read back
 * the ids that remain.
 */
#include <functional>
#include <set>

#include "grid_fixture.h"
#include "terminal/model/kitty/image_placement.h"

namespace kivo::terminal::model::grid::testing {
namespace {

using Ops = std::function<void(GridHandler&)>;

// One table row: the grid size, the operations, and the state expected afterwards. Screen strings
// show an unwritten cell as a dot and leave out the second half of a wide character, so a row with
// 中 is one character shorter than the grid is wide.
struct PrintCase {
  const char* name;
  std::uint64_t lines, cols;
  Ops ops;
  std::vector<std::string> screen;
  ScreenPoint cursor;
  // After the last column is filled the cursor stays on it and this is true; abc in three columns
  // gives cursor (0, 2) with a wrap pending.
  bool pending_wrap;
};

void run(const PrintCase& c) {
  // Adds the case name to a failure message, since the checks are shared by the whole table.
  SCOPED_TRACE(c.name);
  GridHandler g = make_grid(c.lines, c.cols);
  c.ops(g);
  EXPECT_EQ(screen(g), c.screen);
  EXPECT_EQ(g.cursor().point, c.cursor);
  EXPECT_EQ(g.cursor().input_needs_wrap, c.pending_wrap);
}

TEST(GridPrinting, TableOfOperationsAndScreens) {
  const PrintCase cases[] = {
      {"last column leaves a pending wrap", 2, 3, [](auto& g) { print(g, "abc"); },
       {"abc", "..."}, {0, 2}, true},
      {"the next character wraps first", 2, 3, [](auto& g) { print(g, "abcd"); },
       {"abc", "d.."}, {1, 1}, false},
      {"a line feed keeps the pending wrap", 3, 3,
       [](auto& g) { print(g, "abc"); g.linefeed(); print(g, "d"); },
       {"abc", "...", "d.."}, {2, 1}, false},
      {"autowrap off overwrites the last cell", 1, 3,
       [](auto& g) { g.unset_mode(ansi::Mode{ansi::Mode::Kind::LineWrap}); print(g, "abcdef"); },
       {"abf"}, {0, 2}, true},
      {"wide character", 1, 4, [](auto& g) { print(g, "a\u4e2db"); }, {"a\u4e2db"}, {0, 3}, true},
      {"wide character at the last column wraps whole", 2, 3, [](auto& g) { print(g, "ab\u4e2d"); },
       {"ab.", "\u4e2d."}, {1, 2}, false},
      {"wide character at the last column without autowrap is dropped", 1, 3,
       [](auto& g) { g.unset_mode(ansi::Mode{ansi::Mode::Kind::LineWrap}); print(g, "ab\u4e2d"); },
       {"ab."}, {0, 2}, true},
      {"combining mark joins the previous cell", 1, 3, [](auto& g) { print(g, "e\u0301x"); },
       {"e\u0301x."}, {0, 2}, false},
      {"combining mark at column 0 makes a space cluster", 1, 3, [](auto& g) { print(g, "\u0301"); },
       {" \u0301.."}, {0, 0}, false},
      {"emoji presentation selector widens the cell", 1, 4, [](auto& g) { print(g, "\u2764\ufe0fx"); },
       {"\u2764\ufe0fx."}, {0, 3}, false},
      {"widening at a pending wrap moves the character to the next row", 2, 3,
       [](auto& g) { print(g, "ab\u2764\ufe0f"); },
       {"ab.", "\u2764\ufe0f."}, {1, 2}, false},
      {"insert mode shifts the row right", 1, 5,
       [](auto& g) {
         // Filling the five columns leaves a wrap pending. After the jump X must still land in
         // column 1 of the same row, push bcd to the right and drop e off the edge.
         print(g, "abcde");
         g.goto_point(VisibleRow{0}, Column{1});
         g.set_mode(ansi::Mode{ansi::Mode::Kind::Insert});
         print(g, "X");
       },
       {"aXbcd"}, {0, 2}, false},
      {"line drawing charset", 1, 3,
       [](auto& g) {
         // In this charset q prints as a horizontal line and b as a tab character. That tab is
         // stored like an ordinary character: the cursor ends at column 2, not at a tab stop.
         g.configure_charset(ansi::CharsetIndex::G0, ansi::StandardCharset::SpecialCharacterAndLineDrawing);
         print(g, "qb");
       },
       {"\u2500\t."}, {0, 2}, false},
      {"tab writes a tab character and moves to the next stop", 1, 20,
       [](auto& g) { g.put_tab(1); print(g, "x"); }, {"\t.......x..........."}, {0, 9}, false},
      {"tab without a further stop goes to the last column", 1, 10,
       [](auto& g) { g.goto_col(Column{8}); g.put_tab(1); }, {"........\t."}, {0, 9}, false},
      {"backward tabs without stops go to the first column", 1, 20,
       [](auto& g) { g.goto_col(Column{12}); g.clear_tabs(ansi::TabulationClearMode::All); g.move_backward_tabs(1); },
       {"...................."}, {0, 0}, false},
      {"backward tabs count stops", 1, 30, [](auto& g) { g.goto_col(Column{20}); g.move_backward_tabs(2); },
       {".............................."}, {0, 8}, false},
      {"forward tabs count stops and write nothing", 1, 30, [](auto& g) { g.goto_col(Column{3}); g.move_forward_tabs(2); },
       {".............................."}, {0, 16}, false},
      {"forward tabs stop at the last column", 1, 20, [](auto& g) { g.goto_col(Column{3}); g.move_forward_tabs(9); },
       {"...................."}, {0, 19}, false},
      {"goto clamps to the screen", 24, 80, [](auto& g) { g.goto_point(VisibleRow{100}, Column{100}); },
       std::vector<std::string>(24, std::string(80, '.')), {23, 79}, false},
      {"line feed on the last line scrolls", 2, 2, [](auto& g) { print(g, "a\nb\nc"); },
       {"b.", "c."}, {1, 1}, false},
      {"reverse index at the top scrolls down", 3, 2,
       [](auto& g) { print(g, "a\nb"); g.goto_point(VisibleRow{0}, Column{0}); g.reverse_index(); },
       {"..", "a.", "b."}, {0, 0}, false},
      {"backspace at column 0 does nothing", 1, 3, [](auto& g) { g.backspace(); }, {"..."}, {0, 0}, false},
  };
  for (const PrintCase& c : cases) run(c);
}

TEST(GridPrinting, StylesComeFromTheTemplate) {
  GridHandler g = make_grid(1, 4);
  g.terminal_attribute(ansi::Attr{ansi::Attr::Kind::Bold});
  g.terminal_attribute(ansi::Attr{ansi::Attr::Kind::Foreground, Color::named(NamedColor::Red)});
  print(g, "a");
  g.terminal_attribute(ansi::Attr{ansi::Attr::Kind::Reset});
  print(g, "b");
  EXPECT_EQ(cell_at(g, 0, 0).fg(), Color::named(NamedColor::Red));
  EXPECT_TRUE(cell_at(g, 0, 0).flags & cflags::BOLD);
  // Comparing with a whole fresh cell, not just the color, shows that the reset left neither bold
  // nor red behind.
  EXPECT_EQ(cell_at(g, 0, 1), (Cell{U'b'}));
}

TEST(GridPrinting, WideCharacterCellsCarryTheirStructuralFlags) {
  GridHandler g = make_grid(2, 3);
  // 中 needs two columns but only column 2 is left. That cell becomes a marked filler that also
  // carries the wrap flag, and the character takes columns 0 and 1 of the next row.
  print(g, "ab\u4e2d");
  EXPECT_TRUE(cell_at(g, 0, 2).flags & cflags::LEADING_WIDE_SPACER);
  EXPECT_TRUE(cell_at(g, 0, 2).flags & cflags::WRAPPED);
  EXPECT_TRUE(cell_at(g, 1, 0).flags & cflags::WIDE);
  EXPECT_TRUE(cell_at(g, 1, 1).flags & cflags::WIDE_SPACER);
}

TEST(GridPrinting, OriginModeAddsTheRegionStartOnceForRelativeMoves) {
  GridHandler g = make_grid(24, 80);
  g.set_scrolling_region(VisibleRow{5}, VisibleRow{9});  // lines 5 .. 9
  g.set_mode(ansi::Mode{ansi::Mode::Kind::Origin});
  g.goto_point(VisibleRow{0}, Column{0});
  EXPECT_EQ(g.cursor().point.line, 5u);
  g.goto_point(VisibleRow{9}, Column{0});
  EXPECT_EQ(g.cursor().point.line, 9u);  // clamped to the region's last line
  g.goto_point(VisibleRow{1}, Column{0});
  g.move_down(1);
  EXPECT_EQ(g.cursor().point.line, 7u);
  g.move_up(1);
  EXPECT_EQ(g.cursor().point.line, 6u);
  g.move_up(10);
  EXPECT_EQ(g.cursor().point.line, 5u);
  g.goto_col(Column{3});
  EXPECT_EQ(g.cursor().point, (ScreenPoint{5, 3}));
}

TEST(GridPrinting, RelativeMovesStopAtAMarginOnTheirWay) {
  GridHandler g = make_grid(10, 10);
  g.set_scrolling_region(VisibleRow{2}, VisibleRow{5});  // lines 2 .. 5
  const struct {
    std::uint64_t from;
    bool up;
    std::uint64_t to;
  } cases[] = {
      {4, true, 2}, {7, true, 2}, {1, true, 0},     // inside or below: the top margin; above: line 0
      {3, false, 5}, {0, false, 5}, {6, false, 9},  // inside or above: the bottom margin; below: the last line
  };
  // Twenty steps exceed the ten lines of the grid, so a margin or the screen edge decides where
  // each move ends.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    g.goto_point(VisibleRow{c.from}, Column{3});
    c.up ? g.move_up(20) : g.move_down(20);
    EXPECT_EQ(g.cursor().point, (ScreenPoint{c.to, 3}));
    // The first move changed the line, so the start is set again. Beginning at column 3 makes the
    // carriage return of the second pair visible: same line, column 0.
    g.goto_point(VisibleRow{c.from}, Column{3});
    c.up ? g.move_up_and_cr(20) : g.move_down_and_cr(20);
    EXPECT_EQ(g.cursor().point, (ScreenPoint{c.to, 0}));
  }
}

TEST(GridPrinting, ControlCharactersAreIgnored) {
  GridHandler g = make_grid(1, 3);
  g.input(0x07);
  // Passed straight to input as a code point, because print would take 0x9B for the first byte of
  // a UTF-8 sequence.
  g.input(0x9B);
  EXPECT_EQ(screen(g), (std::vector<std::string>{"..."}));
}

TEST(GridPrinting, AppendGridCopiesTextInBoldRowByRow) {
  GridHandler source = make_grid(3, 5);
  print(source, "ab\ncd");
  source.carriage_return();  // the copy reaches as far as the cursor has been
  GridHandler target = make_grid(3, 5);
  target.append_grid(source);
  EXPECT_EQ(screen(target)[0], "ab...");
  // The second row starts at column 0 again, not where the first one ended.
  EXPECT_EQ(screen(target)[1], "cd...");
  // The source was printed without bold, so the flag can only come from the copy.
  EXPECT_TRUE(cell_at(target, 0, 0).flags & cflags::BOLD);
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing

namespace kivo::terminal::model::grid::testing {
namespace {

using image_map::ImageProtocol;

// Anchors a one-cell image at the given column of the cursor's row; 8 by 16 is the cell size that
// make_grid uses. The placement id is always 1, so the image id alone tells placements apart.
void place(GridHandler& g, std::uint64_t col, std::uint32_t image, ImageProtocol protocol) {
  kitty::ImagePlacement p;
  p.image_id = image;
  p.placement_id = 1;
  p.size = {8, 16};
  p.covered_rows = 1;
  p.move_rows = 1;
  p.move_columns = 1;
  p.protocol = protocol;
  // Only the column is set before each placement, so the cursor has to stay on its row for the
  // anchors and the later text to meet.
  p.keep_cursor = true;
  g.goto_col(Column(col));
  kitty::place_image(g, p);
}

// Ids of the images that still have a placement; the first half of a placement key is the image
// id.
std::set<std::uint32_t> images(const GridHandler& g) {
  std::set<std::uint32_t> out;
  for (const auto& [key, point] : g.image_map().point_of_placement()) out.insert(key.first);
  return out;
}

// Printed text over an inline image's anchor removes the image, on the fast ASCII path as on the
// per-character one; kitty placements stay, and text beside the anchor leaves it.
TEST(GridPrinting, TextOverAnInlineImageAnchorRemovesTheImage) {
  GridHandler g = make_grid(3, 10);
  place(g, 2, 1, ImageProtocol::ITerm);
  place(g, 2, 2, ImageProtocol::Kitty);
  place(g, 6, 3, ImageProtocol::ITerm);
  g.goto_col(Column{0});
  // Fills columns 0 and 1, just short of the anchors at column 2.
  print(g, "ab");
  EXPECT_EQ(images(g), (std::set<std::uint32_t>{1, 2, 3}));
  // Fills columns 2 and 3: the iTerm image 1 goes, while the Kitty image 2 on the same cell stays.
  print(g, "cd");
  EXPECT_EQ(images(g), (std::set<std::uint32_t>{2, 3}));
  g.goto_col(Column{5});
  g.input(U'\u4e2d');  // its spacer lands on the anchor at column 6
  EXPECT_EQ(images(g), (std::set<std::uint32_t>{2}));
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing
