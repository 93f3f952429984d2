// Logical lines against a cell-by-cell reading of the same grid: the same text, and every byte
// maps back to the cell that holds it.
#include <random>

#include "grid_fixture.h"
#include "terminal/model/grid/logical_line.h"

namespace kivo::terminal::model::grid::testing {
namespace {

struct Reference {
  std::string text;
  std::vector<std::size_t> starts;  // first byte of each grapheme
  std::vector<Point> cells;         // its cell
};

// One grapheme at a time, the plain way: live rows through their cells, stored rows through
// their stored text.
Reference read_reference(const GridHandler& g, std::uint64_t first_row) {
  Reference ref;
  const auto& flat = g.flat_storage();
  const bool flat_rows = g.history_size() == flat.row_count() && flat.row_count() > 0;
  for (std::uint64_t r = first_row;; ++r) {
    if (flat_rows && r < flat.row_count()) {
      flat.for_each_grapheme_text(r, [&](std::uint64_t col, std::string_view bytes) {
        ref.starts.push_back(ref.text.size());
        ref.cells.push_back(Point{r, col});
        if (bytes == std::string_view("\0", 1)) ref.text += ' '; else ref.text += bytes;
      });
      if (flat.index().entry(r).ends_line() || r + 1 >= g.total_rows()) break;
      continue;
    }
    const RowRef held = g.row(r);
    const Row& row = *held;
    std::size_t end = row.size();
    if (!row.wraps()) {
      while (end > 0 && row[end - 1].c == 0) --end;
    }
    for (std::size_t c = 0; c < end; ++c) {
      if (row[c].flags & (cflags::WIDE_SPACER | cflags::LEADING_WIDE_SPACER)) continue;
      ref.starts.push_back(ref.text.size());
      ref.cells.push_back(Point{r, c});
      if (row[c].c == 0) ref.text += ' '; else row.append_text(c, ref.text);
    }
    if (!row.wraps() || r + 1 >= g.total_rows()) break;
  }
  return ref;
}

void expect_lines_match_reference(const GridHandler& g) {
  for (std::uint64_t r = 0; r < g.total_rows();) {
    const auto line = read_logical_line(g, r);
    ASSERT_TRUE(line.has_value()) << "row " << r;
    const Reference ref = read_reference(g, r);
    ASSERT_EQ(line->text, ref.text) << "row " << r;
    for (std::size_t i = 0; i < ref.starts.size(); ++i) {
      const std::size_t next = i + 1 < ref.starts.size() ? ref.starts[i + 1] : ref.text.size();
      for (std::size_t b = ref.starts[i]; b < next; ++b) {
        ASSERT_EQ(line->point_at(b), ref.cells[i]) << "row " << r << " byte " << b << " of \"" << ref.text << "\"";
      }
    }
    if (!ref.cells.empty()) {
      EXPECT_EQ(line->point_at(ref.text.size() + 5), ref.cells.back());
    }
    r = line->last_row + 1;
  }
}

// Rows long enough for the sixteen-cell steps, with one cell of each awkward kind at every
// position of a step, blank cells inside the content, wrapped lines and rows in the history.
TEST(LogicalLine, TextAndCellsMatchACellByCellReading) {
  for (const bool flat : {false, true}) {
    SCOPED_TRACE(flat ? "flat storage" : "row storage");
    FlatStorageFlag flag(flat);
    GridHandler g = make_grid(6, 40, 1000);
    const std::vector<std::string> odd = {"\xE4\xB8\xAD", "e\xCC\x81", "\xC3\xA9", "\xE2\x9D\xA4\xEF\xB8\x8F"};
    for (std::size_t k = 0; k < odd.size(); ++k) {
      for (std::size_t at = 0; at < 20; ++at) {
        print(g, std::string(at, 'a' + static_cast<char>(k)) + odd[k] + std::string(30, 'x') + "\n");
      }
    }
    print(g, "gap");
    g.move_forward(5);
    print(g, "after the gap\n");
    print(g, std::string(95, 'w') + "\n");                           // wraps over three rows
    print(g, std::string(38, 'z') + "\xE4\xB8\xAD" + "tail\n");      // the wide cell moves to the next row
    print(g, "\n\n");                                                 // empty lines
    ASSERT_GT(g.history_size(), 0u);
    expect_lines_match_reference(g);
  }
}

// Random screens: printing of every kind, cursor jumps, erases and scrolling into the history.
TEST(LogicalLine, RandomScreensMatchACellByCellReading) {
  const std::vector<std::string> pieces = {"a", "word ", std::string(23, 'q'), "\xE4\xB8\xAD", "e\xCC\x81",
                                           "\xF0\x9F\x98\x80", "\xE2\x9D\xA4\xEF\xB8\x8F", " ", "\n"};
  std::mt19937 rng(11);
  for (int round = 0; round < 150; ++round) {
    const bool flat = round % 2 == 0;
    FlatStorageFlag flag(flat);
    GridHandler g = make_grid(2 + rng() % 6, 1 + rng() % 40, 50);
    for (int step = 0; step < 60; ++step) {
      switch (rng() % 6) {
        case 0: g.goto_point(VisibleRow(rng() % 8), Column(rng() % 45)); break;
        case 1: g.clear_line(static_cast<ansi::LineClearMode>(rng() % 3)); break;
        default: print(g, pieces[rng() % pieces.size()]); break;
      }
    }
    SCOPED_TRACE(::testing::Message() << "round " << round << (flat ? " flat" : ""));
    expect_lines_match_reference(g);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing
