/*
 * Checks that rows pushed into flat storage, which keeps them as a run of bytes with an index
 * entry per row, read back as the same cells. The tests build a `Row`, push it, then compare the
 * byte count, the index entry and the row rebuilt by `row()`. Others change the width, drop rows
 * from either end or copy the storage, and check that text, styles and offsets still agree. Byte
 * counts are exact in several places, so a change to what is stored for blanks, line ends or style
 * changes shows up here.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/grid/flat_storage/flat_storage.h"

namespace kivo_terminal::model::grid::flat_storage {
namespace {

// Writes characters straight into the cells, so the occupied length must be set by hand
// afterwards. The text must not be longer than `columns`.
Row text_row(std::size_t columns, std::u32string_view text, bool wrapped = false) {
  Row row(columns);
  for (std::size_t i = 0; i < text.size(); ++i) row[i].c = text[i];
  row.set_occ(text.size());
  // The wrap flag sits in the last cell, so the occupied length has to reach the full width even
  // when the text is shorter.
  if (wrapped) {
    row[columns - 1].flags |= flags::WRAPPED;
    row.set_occ(columns);
  }
  return row;
}

// Shows a cell holding zero as a dot, which keeps it apart from a stored space. Spacers are
// skipped so that a wide character appears once, which makes the string shorter in characters than
// the row is in columns.
std::string row_text(const Row& row) {
  std::string out;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (row[i].flags & flags::WIDE_SPACER) continue;
    if (row[i].c == 0) out += '.'; else row.append_text(i, out);
  }
  return out;
}

TEST(FlatStorage, AsciiRowCostsItsTextAndALineFeed) {
  FlatStorage flat(std::nullopt, 80);
  flat.push_row(text_row(80, U"ls"));
  ASSERT_EQ(flat.row_count(), 1u);
  // Two letters and the line feed; the 78 unused columns add no bytes and read back as default
  // cells.
  EXPECT_EQ(flat.content().end(), 3u);
  const RowEntry& e = flat.index().entry(0);
  EXPECT_EQ(e.kind(), RunsKind::Uniform);
  EXPECT_EQ(e.uniform(), (GraphemeRun{2, {1, 1}}));
  EXPECT_TRUE(e.ends_line());
  auto back = flat.row(0);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)[0].c, U'l');
  EXPECT_EQ((*back)[1].c, U's');
  EXPECT_EQ((*back)[2], Cell{});
}

TEST(FlatStorage, WrappedRowsKeepNoLineFeedAndReadBackWrapped) {
  FlatStorage flat(std::nullopt, 4);
  flat.push_row(text_row(4, U"abcd", true));
  // Four letters and no line feed, since the line goes on in the next row.
  EXPECT_EQ(flat.content().end(), 4u);
  EXPECT_TRUE(flat.row(0)->wraps());
}

TEST(FlatStorage, InnerBlanksBecomeSpacesAndColouredBlanksKeepTheirStyle) {
  FlatStorage flat(std::nullopt, 10);
  Row row(10);
  row[0].c = U'a';
  row[4].c = U'b';
  row[6].set_bg(Color::named(NamedColor::Red));
  row.set_occ(10);
  flat.push_row(row);
  // a, three spaces, b, a deferred blank written as a space, the red zero byte, the zero byte
  // where the background returns to the default (a style change is always stored), a line feed.
  EXPECT_EQ(flat.content().end(), 9u);
  auto back = flat.row(0);
  // Columns 1 to 3 and 5 were pushed as zero but come back as spaces, because text or a coloured
  // cell follows them. Columns 6 to 9 still read as zero.
  EXPECT_EQ(row_text(*back), "a   b ..." ".");
  EXPECT_EQ((*back)[6].bg(), Color::named(NamedColor::Red));
  EXPECT_EQ((*back)[6].c, 0u);
  EXPECT_EQ((*back)[7].bg(), default_bg);
}

// Half a wide character without its other half (a row built or edited by hand) is stored in
// one column, so the cells after it keep their columns.
TEST(FlatStorage, OrphanedWideHalvesKeepTheColumnsAfterThem) {
  Row head(3);
  head[0].c = U'\u4e2d';
  head[0].flags = flags::WIDE;
  // The cell after the wide character is an ordinary coloured blank, not a spacer, so the wide
  // half has no partner. The second row has the opposite case, a spacer after a plain letter.
  head[1].set_bg(Color::named(NamedColor::Red));
  head[2].c = U'x';
  head.set_occ(3);
  Row spacer(3);
  spacer[0].c = U'a';
  spacer[1].flags = flags::WIDE_SPACER;
  spacer[2].c = U'y';
  spacer.set_occ(3);
  FlatStorage flat(std::nullopt, 3);
  flat.push_row(head);
  flat.push_row(spacer);
  auto first = flat.row(0);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 3u);
  EXPECT_EQ((*first)[0].c, U'\u4e2d');
  EXPECT_EQ((*first)[1].bg(), Color::named(NamedColor::Red));
  EXPECT_EQ((*first)[2].c, U'x');
  auto second = flat.row(1);
  ASSERT_TRUE(second);
  EXPECT_EQ((*second)[0].c, U'a');
  EXPECT_EQ((*second)[2].c, U'y');
}

// Rows with styles, wide characters, clusters and a mark read back cell for cell.
TEST(FlatStorage, RoundTripKeepsCellsStylesClustersAndTheMark) {
  const std::size_t cols = 12;
  Row row(cols);
  row[0].c = U'x';
  row[0].flags = flags::BOLD | flags::UNDERLINE;
  row[0].set_fg(Color::rgb(10, 20, 30));
  row[1].c = U'\u4e2d';
  row[1].flags = flags::WIDE;
  row[2].flags = flags::WIDE_SPACER;
  row[3].c = U'e';
  row.push_zerowidth(3, 0x301);
  row[4].c = U'y';
  row[4].set_bg(Color::indexed(42));
  // The mark sits on a blank cell after the last text, so the occupied length of 6 is needed to
  // include column 5.
  row.set_mark(5, 1);
  row.set_occ(6);
  FlatStorage flat(std::nullopt, cols);
  flat.push_row(row);
  flat.push_row(text_row(cols, U"second"));
  auto back = flat.row(0);
  ASSERT_TRUE(back);
  // Covers the cells with text; the spacer in column 2 and the mark in column 5 are checked
  // separately below.
  for (std::size_t c = 0; c < 5; ++c) {
    if (c == 2) continue;  // spacer colours follow the wide cell
    EXPECT_EQ((*back)[c].c, row[c].c) << c;
    EXPECT_EQ((*back)[c].visible_flags(), row[c].visible_flags()) << c;
    EXPECT_EQ((*back)[c].fg(), row[c].fg()) << c;
    EXPECT_EQ((*back)[c].bg(), row[c].bg()) << c;
  }
  EXPECT_EQ((*back)[2].cell_type(), CellType::WideSpacer);
  EXPECT_EQ(back->text(3), "e\xCC\x81");
  ASSERT_NE(back->extra(5), nullptr);
  EXPECT_EQ(back->extra(5)->mark, 1);
  // The second row follows one with several styles, multi-byte characters and a mark, so reading
  // it correctly also shows that its start was found.
  EXPECT_EQ(row_text(*flat.row(1)), "second......");
}

TEST(RowIndex, RewrapSplitsAndJoinsWithoutSplittingWideCharacters) {
  FlatStorage flat(std::nullopt, 6);
  flat.push_row(text_row(6, U"abcdef"));
  // The six letters split into "abcd" and "ef" without being pushed again. Only the second part
  // ends the line, which is what lets a wider layout join them.
  flat.set_columns(4);
  ASSERT_EQ(flat.row_count(), 2u);
  EXPECT_FALSE(flat.index().entry(0).ends_line());
  EXPECT_TRUE(flat.index().entry(1).ends_line());
  EXPECT_EQ(row_text(*flat.row(0)), "abcd");
  EXPECT_EQ(row_text(*flat.row(1)), "ef..");

  // "abc" then a wide character: at width 4 it would start in the last column, so it moves.
  Row wide(6);
  for (int i = 0; i < 3; ++i) wide[i].c = U'a' + i;
  wide[3].c = U'\u4e2d';
  wide[3].flags = flags::WIDE;
  wide[4].flags = flags::WIDE_SPACER;
  wide.set_occ(5);
  FlatStorage w(std::nullopt, 6);
  w.push_row(wide);
  w.set_columns(4);
  ASSERT_EQ(w.row_count(), 2u);
  EXPECT_TRUE(w.index().entry(0).leading_wide_spacer());
  EXPECT_EQ(w.index().cell_type(0, 3), CellType::LeadingWideSpacer);
  EXPECT_EQ(w.index().cell_type(1, 0), CellType::Wide);
  EXPECT_EQ(w.index().cell_type(1, 1), CellType::WideSpacer);
  // At width 6 the three letters and the wide character need five columns and fit one row again.
  // The leading spacer must vanish with the narrow layout, or it would remain as a gap in the
  // text.
  w.set_columns(6);
  ASSERT_EQ(w.row_count(), 1u);
  EXPECT_FALSE(w.index().entry(0).leading_wide_spacer());
}

TEST(RowIndex, OffsetsAndPointsMapBothWays) {
  Row wide(4);
  for (int i = 0; i < 4; i += 2) {
    wide[i].c = U'\u4e2d';
    wide[i].flags = flags::WIDE;
    wide[i + 1].flags = flags::WIDE_SPACER;
  }
  wide.set_occ(4);
  FlatStorage flat(std::nullopt, 4);
  flat.push_row(text_row(4, U"ab"));
  flat.push_row(wide);
  // The first row takes bytes 0 to 2, "ab" and its line feed, so this row starts at 3. Each wide
  // character is three bytes in UTF-8 and two columns, which puts the second one at `start + 3`.
  const ByteOffset start = flat.index().entry(1).start();
  EXPECT_EQ(flat.index().byte_offset(1, 3), start + 3);  // inside the second wide character
  EXPECT_EQ(flat.index().byte_offset(1, 2), start + 3);
  // The way back gives the first column of the wide character, so column 3 maps to an offset and
  // returns as column 2.
  EXPECT_EQ(flat.index().point_for_offset(start + 3), (std::pair<std::size_t, std::uint64_t>{1, 2}));
  // Offset 2 is the line feed, which maps to the column just after the text.
  EXPECT_EQ(flat.index().point_for_offset(2), (std::pair<std::size_t, std::uint64_t>{0, 2}));
  // There are two rows, so row 5 has no offset.
  EXPECT_FALSE(flat.index().byte_offset(5, 0));
}

TEST(FlatStorage, FrontTruncationCountsDroppedRowsAndLimitKeepsTheNewest) {
  FlatStorage flat(3, 8);
  for (char32_t c = U'a'; c < U'a' + 4; ++c) {
    flat.push_row(text_row(8, std::u32string(1, c)));
    // With a limit of 3, the fourth pass drops the row holding "a" and leaves "b" as row 0.
    flat.apply_row_limit();
  }
  ASSERT_EQ(flat.row_count(), 3u);
  EXPECT_EQ((*flat.row(0))[0].c, U'b');
  EXPECT_EQ(flat.truncated_rows(), 1u);
  // Asking for more rows than are left removes the three present, and the count grows by those
  // three, from 1 to 4, not by ten.
  flat.truncate_front(10);
  EXPECT_EQ(flat.row_count(), 0u);
  EXPECT_EQ(flat.truncated_rows(), 4u);
}

TEST(FlatStorage, TruncateKeepsStylesOfTheRemainingRows) {
  FlatStorage flat(std::nullopt, 4);
  Row red = text_row(4, U"ab");
  red[0].set_fg(Color::named(NamedColor::Red));
  flat.push_row(red);
  Row green = text_row(4, U"cd");
  green[0].set_fg(Color::named(NamedColor::Green));
  flat.push_row(green);
  // Drops the green row from the end. The plain row pushed next must read back in the default
  // colour, neither green from the dropped row nor red from the one before it.
  flat.truncate(1);
  flat.push_row(text_row(4, U"ef"));
  EXPECT_EQ((*flat.row(0))[0].fg(), Color::named(NamedColor::Red));
  EXPECT_EQ((*flat.row(1))[0].fg(), default_fg);
  EXPECT_EQ((*flat.row(1))[0].c, U'e');
}

TEST(FlatStorage, ManyRowsSpanChunksAndReadBack) {
  FlatStorage flat(std::nullopt, 80);
  std::u32string line(79, U'q');
  for (int i = 0; i < 500; ++i) flat.push_row(text_row(80, line));
  // Each row is 79 letters and a line feed, so 500 rows make 40,000 bytes, enough to place row 321
  // well past the first chunk.
  EXPECT_GT(flat.content().chunk_count(), 30u);
  EXPECT_EQ(row_text(*flat.row(321)).substr(0, 79), std::string(79, 'q'));
  // A stored ASCII row costs its text, the line feed and a 12-byte entry.
  EXPECT_LE(flat.memory_bytes() / 500.0, 79 + 16 + 4);
}

// The plain prefix of a printed row is copied without testing its cells; whatever the row went
// through after printing, the stored rows must be those of the same cells tested one by one.
TEST(FlatStorage, PlainRowsStoreExactlyWhatTheirCellsHold) {
  constexpr std::size_t cols = 40;
  Cell red;
  red.set_fg(Color::named(NamedColor::Red));
  red.set_bg(Color::indexed(3));
  Cell bold;
  bold.flags = flags::BOLD;
  Cell odd_flags;
  odd_flags.flags = flags::CURSOR_MARK;
  struct Case {
    const char* name;
    // A plain function pointer, which the lambdas convert to only while they capture nothing; that
    // is why the three template cells are passed as arguments.
    void (*make)(Row&, const Cell&, const Cell&, const Cell&);
  };
  // The order matters, because all rows go into the same two storages and a row's style is stored
  // after that of the row before. "back to default" has to follow "coloured row", and the checks
  // at the end refer to rows 0, 2 and 3 by position.
  const Case cases[] = {
      {"whole row", [](Row& r, const Cell&, const Cell&, const Cell&) { r.write_ascii(0, "the quick brown fox jumps over the lazy.", 40, Cell{}); }},
      {"short row", [](Row& r, const Cell&, const Cell&, const Cell&) { r.write_ascii(0, "ls -la", 6, Cell{}); }},
      {"coloured row", [](Row& r, const Cell& red, const Cell&, const Cell&) { r.write_ascii(0, "error: x", 8, red); }},
      {"back to default", [](Row& r, const Cell&, const Cell&, const Cell&) { r.write_ascii(0, "ok", 2, Cell{}); }},
      {"two styles", [](Row& r, const Cell&, const Cell& bold, const Cell&) {
         r.write_ascii(0, "name: ", 6, Cell{});
         r.write_ascii(6, "value", 5, bold);
       }},
      {"wrapped", [](Row& r, const Cell&, const Cell&, const Cell&) {
         r.write_ascii(0, "abcdefghijklmnopqrstuvwxyz0123456789ABCD", 40, Cell{});
         r[39].flags |= flags::WRAPPED;
       }},
      {"wrapped on a bold cell", [](Row& r, const Cell&, const Cell&, const Cell&) {
         // The style changes after printing, through the mutable cell, so the cell no longer
         // matches the template it was printed with.
         r.write_ascii(0, "abcdefghijklmnopqrstuvwxyz0123456789ABCD", 40, Cell{});
         r[39].flags |= flags::WRAPPED | flags::BOLD;
       }},
      {"wrapped on a non-ASCII cell", [](Row& r, const Cell&, const Cell&, const Cell&) {
         r.write_ascii(0, "abcdefghijklmnopqrstuvwxyz0123456789ABCD", 40, Cell{});
         r[39].c = U'\u00e9';
         r[39].flags |= flags::WRAPPED;
       }},
      {"restyled cell", [](Row& r, const Cell&, const Cell&, const Cell&) {
         r.write_ascii(0, "abcdef", 6, Cell{});
         r[2].set_fg(Color::rgb(1, 2, 3));
       }},
      {"mark and cluster", [](Row& r, const Cell&, const Cell&, const Cell&) {
         r.write_ascii(0, "prompt$ e", 9, Cell{});
         r.set_mark(7, 1);
         r.push_zerowidth(8, 0x301);
       }},
      {"trailing blank run", [](Row& r, const Cell&, const Cell&, const Cell&) {
         // Leaves columns 1 to 5 unwritten between two printed pieces.
         r.write_ascii(0, "a", 1, Cell{});
         r.write_ascii(6, "b", 1, Cell{});
       }},
      {"template with a non-style flag", [](Row& r, const Cell&, const Cell&, const Cell& odd) {
         r.write_ascii(0, "marked", 6, odd);
       }},
      {"bytes outside printable ASCII", [](Row& r, const Cell&, const Cell&, const Cell&) {
         // The literal is split because a hex escape takes every hex digit after it: unsplit, the
         // "c" would join `\x7f` and "def" would join `\xe9`. The pieces add up to the 25 bytes
         // passed.
         r.write_ascii(0, "0123456789\x7f" "c\xe9" "defghijklmno", 25, Cell{});
       }},
  };
  FlatStorage plain(std::nullopt, cols);
  FlatStorage tested(std::nullopt, cols);
  for (const Case& c : cases) {
    Row row(cols);
    c.make(row, red, bold, odd_flags);
    Row copy = row;
    (void)copy.data();  // forgets the plain prefix
    // Without this the two storages could take the same path and the comparison would prove
    // nothing.
    ASSERT_EQ(copy.plain(), 0u);
    // Both storages get the rows in step, so row `r` has the same history in each and a difference
    // comes from how this row was stored.
    plain.push_row(row);
    tested.push_row(copy);
    const std::size_t r = plain.row_count() - 1;
    ASSERT_EQ(plain.row_count(), tested.row_count()) << c.name;
    EXPECT_EQ(plain.content().end(), tested.content().end()) << c.name;
    EXPECT_EQ(plain.index().entry(r).kind(), tested.index().entry(r).kind()) << c.name;
    EXPECT_EQ(plain.index().entry(r).ends_line(), tested.index().entry(r).ends_line()) << c.name;
    EXPECT_EQ(*plain.row(r), *tested.row(r)) << c.name;
  }
  // Catches extra bookkeeping that the comparisons of single rows would not show.
  EXPECT_EQ(plain.memory_bytes(), tested.memory_bytes());
  EXPECT_EQ(row_text(*plain.row(0)), "the quick brown fox jumps over the lazy.");
  EXPECT_EQ((*plain.row(2))[0].fg(), Color::named(NamedColor::Red));
  EXPECT_EQ((*plain.row(3))[0].fg(), default_fg);
}

}  // namespace
}  // namespace kivo_terminal::model::grid::flat_storage

namespace kivo_terminal::model::grid::flat_storage {
namespace {

TEST(FlatStorage, CopyIsDeepAndChunksFreedAtTheLimitAreReused) {
  FlatStorage flat(50, 40);
  for (int i = 0; i < 300; ++i) {
    const std::u32string text = U"row " + std::u32string(1, U'a' + i % 26) + U" padded to fill a chunk";
    flat.push_row(text_row(40, text));
    flat.apply_row_limit();
  }
  // Rows 250 to 299 remain. 250 % 26 is 16, the letter q, and 299 % 26 is 13, the letter n, which
  // are the first and last rows expected from the copy.
  ASSERT_EQ(flat.row_count(), 50u);
  FlatStorage copy = flat;
  // Empties and refills the source after copying; if the two shared chunks, the new text could
  // show up in the rows of the copy.
  flat.truncate(0);
  flat.push_row(text_row(40, U"new"));
  ASSERT_EQ(copy.row_count(), 50u);
  EXPECT_TRUE(row_text(*copy.row(49)).starts_with("row n padded")) << row_text(*copy.row(49));
  EXPECT_TRUE(row_text(*copy.row(0)).starts_with("row q padded")) << row_text(*copy.row(0));
  EXPECT_TRUE(row_text(*flat.row(0)).starts_with("new"));
}

}  // namespace
}  // namespace kivo_terminal::model::grid::flat_storage
