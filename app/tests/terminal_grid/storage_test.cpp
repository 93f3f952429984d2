#include <random>

#include "grid_fixture.h"

namespace kivo::terminal::model::grid::testing {
namespace {

TEST(GridStorage, ClassicHistoryStopsAtItsLimitAndCountsDroppedRows) {
  FlatStorageFlag flag(false);
  GridHandler g = make_grid(5, 4, 3);
  for (int i = 0; i < 8; ++i) g.scroll_up(5);
  EXPECT_EQ(g.history_size(), 3u);
  EXPECT_EQ(g.storage().dropped_rows(), 5u * 8 - 3);
  EXPECT_FALSE(g.row(g.total_rows()));
  EXPECT_FALSE(g.row_wraps(g.total_rows()));
}

TEST(GridStorage, FlatHistoryHoldsEveryRowThatLeftTheScreen) {
  FlatStorageFlag flag(true);
  GridHandler g = make_grid(3, 4, 2);
  print(g, "r1\nr2\nr3\nr4\nr5\nr6");
  EXPECT_EQ(g.storage().len(), 3u);
  EXPECT_EQ(g.history_size(), 2u);  // the limit keeps the newest two
  EXPECT_EQ(all_rows(g), (std::vector<std::string>{"r2..", "r3..", "r4..", "r5..", "r6.."}));
  EXPECT_EQ(g.flat_storage().truncated_rows(), 1u);
}

TEST(GridStorage, AChangedLimitKeepsTheNewestRowsAndHoldsForLaterOutput) {
  for (const bool flat : {false, true}) {
    SCOPED_TRACE(flat ? "flat" : "classic");
    FlatStorageFlag flag(flat);
    GridHandler g = make_grid(2, 4, 100);
    print(g, "r1\nr2\nr3\nr4\nr5\nr6");
    ASSERT_EQ(g.history_size(), 4u);
    const std::uint64_t dropped = g.dropped_rows();
    // Lowered under what the grid holds: the oldest rows go and count as dropped.
    g.set_max_scroll_limit(2);
    EXPECT_EQ(all_rows(g), (std::vector<std::string>{"r3..", "r4..", "r5..", "r6.."}));
    EXPECT_EQ(g.dropped_rows(), dropped + 2);
    print(g, "\nr7");
    EXPECT_EQ(all_rows(g), (std::vector<std::string>{"r4..", "r5..", "r6..", "r7.."}));
    // Raised: the history grows again, up to the new limit.
    g.set_max_scroll_limit(3);
    print(g, "\nr8\nr9");
    EXPECT_EQ(all_rows(g), (std::vector<std::string>{"r5..", "r6..", "r7..", "r8..", "r9.."}));
  }
}

TEST(GridStorage, ScrollOnTheAlternateScreenKeepsNoHistory) {
  FlatStorageFlag flag(true);
  GridHandler g = make_grid(2, 2, 100, {}, /*alt=*/true);
  print(g, "a\nb\nc");
  EXPECT_EQ(g.history_size(), 0u);
}

TEST(GridStorage, RowQueriesAnswerOutOfRangeWithNothing) {
  GridHandler g = make_grid(2, 3);
  print(g, "ab\u4e2d");  // wraps the wide character
  EXPECT_EQ(g.cell_type(g.history_size(), 2), CellType::LeadingWideSpacer);
  EXPECT_EQ(g.cell_type(g.history_size() + 1, 0), CellType::Wide);
  EXPECT_FALSE(g.cell_type(g.history_size(), 3));
  EXPECT_TRUE(g.row_wraps(g.history_size()));
  g.terminal_attribute(ansi::Attr{ansi::Attr::Kind::Background, Color::named(NamedColor::Red)});
  g.goto_point(VisibleRow{1}, Column{0});
  g.clear_line(ansi::LineClearMode::All);
  print(g, "   ");
  EXPECT_FALSE(g.row_has_content(g.history_size() + 1));
}

TEST(GridStorage, MarkSurvivesAMoveIntoFlatStorage) {
  FlatStorageFlag flag(true);
  GridHandler g = make_grid(2, 4);
  print(g, "$ ls");
  g.set_mark(0, 1, 1);
  EXPECT_EQ(g.find_mark(), (Point{0, 1}));
  print(g, "\nx\ny");
  ASSERT_EQ(g.history_size(), 1u);
  EXPECT_EQ(g.find_mark(), (Point{0, 1}));
}

// The same output with flat storage on and off gives the same text and attributes.
TEST(GridStorage, FlatStorageOnAndOffAgree) {
  std::mt19937 rng(7);
  std::vector<std::string_view> output;
  const char* pieces[] = {"ab", "\n", "\u4e2d", "e\u0301", "wxyz0123", "\x1b", " ", "\u2764\ufe0f"};
  for (int i = 0; i < 400; ++i) output.emplace_back(pieces[rng() % std::size(pieces)]);
  auto run = [&](bool flat) {
    FlatStorageFlag flag(flat);
    GridHandler g = make_grid(6, 7, 10000);
    std::mt19937 style_rng(3);
    for (std::string_view piece : output) {
      if (piece == "\x1b") {
        const auto k = style_rng() % 3;
        g.terminal_attribute(k == 0   ? ansi::Attr{ansi::Attr::Kind::Bold}
                             : k == 1 ? ansi::Attr{ansi::Attr::Kind::Foreground, Color::indexed(9)}
                                      : ansi::Attr{ansi::Attr::Kind::Reset});
        continue;
      }
      print(g, piece);
    }
    std::vector<std::tuple<std::string, std::uint16_t, std::uint32_t, std::uint32_t>> cells;
    for (std::uint64_t r = 0; r < g.total_rows(); ++r) {
      RowRef row = g.row(r);
      for (std::size_t c = 0; c < row->size(); ++c) {
        const Cell& cell = (*row)[c];
        if (cell.c == 0 && cell.visible_flags() == 0) continue;  // unwritten cells
        if (cell.flags & cflags::LEADING_WIDE_SPACER) {
          // A leading spacer holds no text; flat storage rebuilds it from the row's flag alone.
          cells.emplace_back("", cell.flags & (cflags::LEADING_WIDE_SPACER | cflags::WRAPPED), 0, 0);
          continue;
        }
        cells.emplace_back(row->text(c), cell.visible_flags() & ~cflags::CURSOR_MARK, cell.fg_bits,
                           cell.bg_bits);
      }
    }
    return std::pair{all_rows(g), cells};
  };
  const auto off = run(false);
  const auto on = run(true);
  EXPECT_EQ(on.first, off.first);
  ASSERT_EQ(on.second.size(), off.second.size());
  for (std::size_t i = 0; i < on.second.size(); ++i) ASSERT_EQ(on.second[i], off.second[i]) << "cell " << i;
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing

namespace kivo::terminal::model::grid::testing {
namespace {

// Found by the grid fuzzer: erasing the spacer of a wide character left a wide cell without its
// second half, and the row grew past its width once it was read back from flat storage.
TEST(GridStorage, HalfErasedWideCharactersAreErasedWholeAndStayInsideTheirRowInHistory) {
  FlatStorageFlag flag(true);
  GridHandler g = make_grid(2, 3);
  print(g, "\u4e2dx");
  g.goto_col(Column{1});
  g.terminal_attribute(ansi::Attr{ansi::Attr::Kind::Background, Color::named(NamedColor::Red)});
  g.erase_chars(1);
  g.terminal_attribute(ansi::Attr{ansi::Attr::Kind::Reset});
  print(g, "\n\n");
  ASSERT_EQ(g.history_size(), 1u);
  RowRef row = g.row(0);
  ASSERT_EQ(row->size(), 3u);
  for (std::size_t c : {0, 1}) {
    EXPECT_EQ((*row)[c].c, 0u) << c;
    EXPECT_EQ((*row)[c].bg(), Color::named(NamedColor::Red)) << c;
  }
  EXPECT_EQ((*row)[2].c, U'x');
}

TEST(GridPrinting, WritingOverHalfAWideCharacterBlanksTheOtherHalf) {
  GridHandler g = make_grid(1, 4);
  print(g, "\u4e2d\u4e2d");
  g.goto_col(Column{1});
  print(g, "x");
  g.goto_col(Column{2});
  print(g, "y");
  EXPECT_EQ(screen(g), (std::vector<std::string>{".xy."}));
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing
