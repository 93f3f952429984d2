#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/grid/row.h"
#include "model/indexing.h"

namespace kivo_terminal::model::grid {
namespace {

Cell red_bg() {
  Cell c;
  c.set_bg(Color::named(NamedColor::Red));
  return c;
}

TEST(Cell, AllZeroIsTheDefaultCellWithDefaultColours) {
  Cell c;
  EXPECT_EQ(c.fg(), default_fg);
  EXPECT_EQ(c.bg(), default_bg);
  c.set_fg(Color::rgb(1, 2, 3));
  EXPECT_EQ(c.fg(), Color::rgb(1, 2, 3));
  c.set_bg(Color::indexed(200));
  EXPECT_EQ(c.bg(), Color::indexed(200));
}

TEST(Cell, EmptyAndBlankFollowTheirMasks) {
  struct Case { Cell cell; bool empty; bool blank; };
  Cell bold; bold.flags = flags::BOLD;
  Cell underline; underline.flags = flags::UNDERLINE;
  Cell red_space = red_bg(); red_space.c = U' ';
  Cell letter; letter.c = U'x';
  const Case cases[] = {
      {Cell{}, true, true}, {bold, true, true}, {underline, false, false},
      {red_space, false, true}, {letter, false, false}, {red_bg(), false, false},
  };
  for (const Case& c : cases) {
    Row row(1);
    row[0] = c.cell;
    EXPECT_EQ(row.is_empty(0), c.empty);
    EXPECT_EQ(c.cell.is_blank(), c.blank);
  }
}

TEST(Cell, WideWinsOverSpacerWhenClassifying) {
  Cell c;
  c.flags = flags::WIDE | flags::WIDE_SPACER;
  EXPECT_EQ(c.cell_type(), CellType::Wide);
}

TEST(Row, ResetTouchesOccupiedPrefixUnlessBackgroundChanged) {
  Row row(10);
  for (int i = 0; i < 10; ++i) row[i].c = U'a';
  row.set_occ(3);
  row.reset(Cell{});
  EXPECT_EQ(row[2].c, 0u);
  EXPECT_EQ(row[5].c, U'a');  // beyond occ: untouched by design

  Row red(10);
  for (int i = 0; i < 10; ++i) red[i] = red_bg();
  red.set_occ(2);
  red.reset(Cell{});
  for (int i = 0; i < 10; ++i) EXPECT_EQ(red[i].bg(), default_bg);
  EXPECT_EQ(red.occ(), 0u);
}

// A row reset in a colour and then widened gets default cells at its end; a reset in the default
// background must still clear the coloured ones.
TEST(Row, WideningAColouredBlankRowKeepsItsResetWhole) {
  Row row(4);
  row.reset(red_bg());
  row.resize(6);
  row.check_invariants();
  row.reset(Cell{});
  for (std::size_t i = 0; i < row.size(); ++i) EXPECT_EQ(row[i].bg(), default_bg) << i;
}

TEST(Row, ShrinkReturnsTheCutTailWithoutTrailingEmpties) {
  Row row(10);
  row.set_occ(10);
  EXPECT_FALSE(row.shrink(6).has_value());

  Row lettered(10);
  lettered[7].c = U'x';
  lettered.set_occ(10);
  auto cut = lettered.shrink(6);
  ASSERT_TRUE(cut.has_value());
  ASSERT_EQ(cut->cells.size(), 2u);
  EXPECT_EQ(cut->cells[1].c, U'x');
  EXPECT_EQ(lettered.size(), 6u);
  EXPECT_LE(lettered.occ(), 6u);
}

TEST(Row, ZeroWidthMarksBuildOneClusterAndAreCapped) {
  Row row(2);
  row.push_zerowidth(0, 0x301);
  EXPECT_EQ(row[0].c, U' ');
  EXPECT_EQ(row.text(0), " \xCC\x81");
  row.push_zerowidth(0, 0x302);
  EXPECT_EQ(row.text(0), " \xCC\x81\xCC\x82");
  for (int i = 0; i < 1000; ++i) row.push_zerowidth(0, 0x301);
  // Base plus the capped number of two-byte marks: output cannot grow a cell without end.
  EXPECT_EQ(row.text(0).size(), 1 + 2 * max_zerowidth_per_cell);
}

// A cluster holds the UTF-8 of its base and marks, whatever their lengths (at each length's
// edges), appended or pushed; sixteen four-byte marks on a four-byte base fill its buffer exactly.
TEST(Row, ClustersHoldTheUtf8OfTheirCharactersAtEveryLength) {
  const std::u32string chars = U"a\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF\U0001F600\u0301\u200D\uFE0F";
  const std::u32string full(max_zerowidth_per_cell, U'\U0001F600');
  for (std::size_t b = 0; b <= chars.size(); ++b) {
    const char32_t base = b < chars.size() ? chars[b] : U'\U0010FFFF';
    std::u32string marks = b < chars.size() ? std::u32string() : full;
    for (std::size_t k = 0; marks.size() < max_zerowidth_per_cell; ++k) marks += chars[(b + k) % chars.size()];
    std::string expected;
    append_utf8(expected, base);
    for (const char32_t m : marks) append_utf8(expected, m);
    for (const bool appended : {false, true}) {
      Row row(1);
      row[0].c = base;
      row.raise_occ(1);
      if (appended) {
        row.push_zerowidths_appended(0, marks.data(), marks.size());
      } else {
        row.push_zerowidths(0, marks.data(), marks.size());
      }
      EXPECT_EQ(row.text(0), expected) << "base U+" << std::hex << static_cast<std::uint32_t>(base);
      EXPECT_EQ(row.extra(0)->zerowidth_count, max_zerowidth_per_cell);
    }
  }
}

// The one-pass writer of text with joining characters, then its clusters appended in one call,
// against the cells written one stretch at a time and the marks pushed one by one. The row holds
// text before, so a store past the cells the text covers shows; the extras after the first cell
// are appended only after one the row already has.
TEST(Row, JoinedTextWritesTheCellsOfItsStretchesAndNothingPastThem) {
  struct Case { std::u32string chars; std::vector<std::uint8_t> widths; };
  const Case cases[] = {
      {U"a\u0301b", {1, 0, 1}},                     // a mark before a narrow last character
      {U"a\u0301\u0302", {1, 0, 0}},                // marks at the end are not written
      {U"\u65E5\u0301b\u0302", {2, 0, 1, 0}},       // a mark on a wide character
      {U"ab\u0301\u65E5", {1, 1, 0, 2}},            // a wide last character after a mark
      {U"\u2764\uFE0F\u200Dx", {2, 0, 0, 1}},       // a base widened by the caller, two marks
      {std::u32string(1, U'e') + std::u32string(20, U'\u0301'), std::vector<std::uint8_t>{1}},
      // Longer than the eight widths tested at once for a wide one, with and without one after.
      {U"abcdefgh\u0301i", {1, 1, 1, 1, 1, 1, 1, 1, 0, 1}},
      {U"abcdefgh\u0301\u65E5", {1, 1, 1, 1, 1, 1, 1, 1, 0, 2}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> widths = c.widths;
    widths.resize(c.chars.size(), 0);
    Cell style;
    style.set_fg(Color::indexed(3));
    Row joined(12), expected(12);
    for (Row* row : {&joined, &expected}) {
      row->write_ascii(0, "xxxxxxxxxxxx", 12, Cell{});
      row->push_zerowidth(0, 0x301);
    }
    std::vector<std::uint32_t> columns(c.chars.size());
    const std::size_t used = joined.write_joined(2, c.chars.data(), widths.data(), c.chars.size(), style, columns.data());
    std::uint64_t joining = 0;
    for (std::size_t k = 0; k < c.chars.size(); ++k) joining |= std::uint64_t{widths[k] == 0} << k;
    joined.push_joined_appended(c.chars.data(), c.chars.size(), joining, columns.data());
    std::size_t at = 2;
    for (std::size_t i = 0; i < c.chars.size();) {
      std::size_t j = i;
      while (j < c.chars.size() && widths[j] != 0) ++j;
      at += expected.write_text(at, c.chars.data() + i, widths.data() + i, j - i, style);
      std::size_t k = j;
      while (k < c.chars.size() && widths[k] == 0) ++k;
      if (k != j) {
        ASSERT_EQ(columns[j - 1], at - widths[j - 1]);
        expected.push_zerowidths(at - widths[j - 1], c.chars.data() + j, k - j);
      }
      i = k;
    }
    EXPECT_EQ(used, at - 2);
    EXPECT_TRUE(joined == expected);
    joined.check_invariants();
  }
}

TEST(Row, ShiftsCarryExtrasWithTheirCells) {
  Row row(5);
  for (int i = 0; i < 5; ++i) row[i].c = U'a' + i;
  row.push_zerowidth(1, 0x301);
  row.shift_right(0, 2);
  EXPECT_EQ(row.text(3), "b\xCC\x81");
  EXPECT_EQ(row.extra(1), nullptr);
  row.shift_left(0, 2);
  EXPECT_EQ(row.text(1), "b\xCC\x81");
  EXPECT_EQ(row.extra(3), nullptr);
}

TEST(Row, WriteAsciiTracksThePlainPrefixAndEveryEditLowersIt) {
  Cell bold;
  bold.flags = flags::BOLD;
  struct Case {
    const char* name;
    void (*edit)(Row&, const Cell&);
    std::size_t plain;
  };
  const Case cases[] = {
      {"whole row", [](Row&, const Cell&) {}, 10},
      {"same style further on", [](Row& r, const Cell&) { r.write_ascii(3, "xyz", 3, Cell{}); }, 10},
      {"other style further on", [](Row& r, const Cell& b) { r.write_ascii(3, "xyz", 3, b); }, 3},
      {"shorter rewrite, same style", [](Row& r, const Cell&) { r.write_ascii(0, "ab", 2, Cell{}); }, 10},
      {"shorter rewrite, other style", [](Row& r, const Cell& b) { r.write_ascii(0, "ab", 2, b); }, 2},
      {"cell written through operator[]", [](Row& r, const Cell&) { r[6].flags |= flags::WRAPPED; }, 6},
      {"first cell written", [](Row& r, const Cell&) { r[0].c = U'q'; }, 0},
      {"mark", [](Row& r, const Cell&) { r.set_mark(4, 1); }, 4},
      {"combining mark", [](Row& r, const Cell&) { r.push_zerowidth(5, 0x301); }, 5},
      {"reset range", [](Row& r, const Cell&) { r.reset_range(7, 10, Cell{}); }, 7},
      {"shift right", [](Row& r, const Cell&) { r.shift_right(2, 1); }, 2},
      {"raw cells", [](Row& r, const Cell&) { (void)r.data(); }, 0},
      {"shrink", [](Row& r, const Cell&) { (void)r.shrink(8); }, 8},
      {"lower occ", [](Row& r, const Cell&) { r.set_occ(5); }, 5},
      {"reset", [](Row& r, const Cell&) { r.reset(Cell{}); }, 0},
  };
  for (const Case& c : cases) {
    Row row(10);
    row.write_ascii(0, "0123456789", 10, Cell{});
    EXPECT_EQ(row.occ(), 10u);
    c.edit(row, bold);
    EXPECT_EQ(row.plain(), c.plain) << c.name;
  }
  // Every cell gets the style's words and its own character, whatever mix of wide and short
  // steps the length takes.
  Cell styled;
  styled.flags = flags::UNDERLINE;
  styled.set_fg(Color::rgb(9, 8, 7));
  styled.set_bg(Color::indexed(5));
  const std::string text = "The quick brown fox jumps over the lazy dog, twice";
  for (std::size_t len = 1; len <= 47; ++len) {
    Row wide(50);
    wide.write_ascii(2, text.data(), len, styled);
    for (std::size_t i = 0; i < 50; ++i) {
      Cell expected = i >= 2 && i < 2 + len ? styled : Cell{};
      if (i >= 2 && i < 2 + len) expected.c = static_cast<unsigned char>(text[i - 2]);
      EXPECT_EQ(wide[i], expected) << len << " cells, cell " << i;
    }
    EXPECT_EQ(wide.occ(), 2 + len);
  }

  // A write that starts past the plain prefix does not join it.
  Row gap(10);
  gap.write_ascii(4, "ab", 2, Cell{});
  EXPECT_EQ(gap.plain(), 0u);
  EXPECT_EQ(gap.occ(), 6u);
  EXPECT_EQ(gap[4].c, U'a');
}

TEST(Point, StepsWrapBetweenRowsAndStopAtTheOrigin) {
  EXPECT_EQ((Point{0, 0}.sub_one(80)), (Point{0, 0}));
  EXPECT_EQ((Point{3, 0}.sub_one(80)), (Point{2, 79}));
  EXPECT_EQ((Point{2, 79}.add_one(80)), (Point{3, 0}));
  EXPECT_EQ((Point{4, 0}.sub_one(1)), (Point{3, 0}));
}

}  // namespace
}  // namespace kivo_terminal::model::grid
