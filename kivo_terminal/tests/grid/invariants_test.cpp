// Invariant checks of rows and flat storage. A row broken through its mutable cells stops with the
// broken invariant's name; flat storage cannot be broken through its operations, so it must pass
// its check after each of them, over rows of every kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/grid/flat_storage/flat_storage.h"
#include "model/grid/row.h"

namespace kivo_terminal::model::grid::flat_storage {
namespace {

constexpr std::size_t kColumns = 12;

Row text_row(std::u32string_view text, bool wrapped = false) {
  Row row(kColumns);
  for (std::size_t i = 0; i < text.size(); ++i) row[i].c = text[i];
  row.set_occ(text.size());
  if (wrapped) {
    row[kColumns - 1].flags |= flags::WRAPPED;
    row.set_occ(kColumns);
  }
  return row;
}

// Rows of each kind flat storage treats apart: printed ASCII, wrapped, wide, clusters, the mark,
// coloured blanks, a leading wide spacer, styles changing mid-row, and nothing at all.
std::vector<Row> varied_rows() {
  std::vector<Row> rows;
  Cell style;
  style.set_fg(Color::named(NamedColor::Green));
  Row printed(kColumns);
  printed.write_ascii(0, "$ ls -la", 8, style);
  rows.push_back(printed);
  rows.push_back(text_row(U"wrapped", true));
  Row wide = text_row(U"\u4e2d.x");
  wide[0].flags = flags::WIDE;
  wide[1] = Cell{};
  wide[1].flags = flags::WIDE_SPACER;
  rows.push_back(wide);
  Row cluster = text_row(U"e!");
  cluster.push_zerowidth(0, U'\u0301');
  rows.push_back(cluster);
  Row marked = text_row(U"$ ");
  marked.set_mark(0, 1);
  rows.push_back(marked);
  Cell red;
  red.set_bg(Color::named(NamedColor::Red));
  Row coloured(kColumns);
  coloured.blank_all(red);
  rows.push_back(coloured);
  Row spacer = text_row(U"abcdefghijk");
  spacer[kColumns - 1].flags = flags::LEADING_WIDE_SPACER | flags::WRAPPED;
  spacer.set_occ(kColumns);
  rows.push_back(spacer);
  Row styled = text_row(U"bold  plain");
  for (std::size_t i = 0; i < 4; ++i) styled[i].flags = flags::BOLD;
  styled[7].set_fg(Color::indexed(200));
  rows.push_back(styled);
  rows.emplace_back(kColumns);
  return rows;
}

TEST(RowInvariantsDeathTest, BrokenCellsNameTheInvariant) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    void (*breaks)(Row&);
    const char* message;
  };
  const Case cases[] = {
      {"a character written past occ", [](Row& r) { r[6].c = U'x'; }, "at or after occ"},
      {"a style left past occ", [](Row& r) { r[9].flags = flags::UNDERLINE; }, "at or after occ"},
      {"an extra flag without its extra",
       [](Row& r) {
         r.raise_occ(4);
         r[3].flags |= flags::HAS_EXTRA;
       },
       "carry HAS_EXTRA"},
  };
  for (const Case& c : cases) {
    Row row(kColumns);
    row.write_ascii(0, "abc", 3, Cell{});
    row.check_invariants();
    c.breaks(row);
    EXPECT_DEATH(row.check_invariants(), c.message) << c.what;
  }
}

TEST(FlatStorageInvariants, HoldAfterPushingRewrappingAndTruncating) {
  const std::vector<Row> kinds = varied_rows();
  for (const Row& row : kinds) row.check_invariants();
  FlatStorage flat(std::nullopt, kColumns);
  // Enough rows to fill several content chunks.
  for (int i = 0; i < 400; ++i) flat.push_row(kinds[static_cast<std::size_t>(i) % kinds.size()]);
  ASSERT_GT(flat.content().chunk_count(), 2u);
  flat.check_invariants();
  for (const std::uint64_t columns : {std::uint64_t{7}, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{40}, std::uint64_t{kColumns}}) {
    flat.set_columns(columns);
    flat.check_invariants();
  }
  flat.truncate_front(150);
  flat.check_invariants();
  flat.truncate(200);
  flat.check_invariants();
  const std::vector<Row> tail = flat.split_off_rows(120);
  EXPECT_EQ(tail.size(), 80u);
  flat.check_invariants();
  for (const Row& row : tail) row.check_invariants();
  flat.push_rows(tail.begin(), tail.end());
  flat.check_invariants();
  EXPECT_EQ(flat.row_count(), 200u);
}

}  // namespace
}  // namespace kivo_terminal::model::grid::flat_storage
