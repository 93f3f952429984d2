#include <random>

#include "grid_fixture.h"

namespace kivo::terminal::model::grid::testing {
namespace {

class GridResize : public ::testing::TestWithParam<bool> {
 protected:
  FlatStorageFlag flag_{GetParam()};
};

// Rows as text without their blank tails: marks for carried positions may turn unwritten cells
// inside a row into spaces, which is the same text.
std::vector<std::string> texts(const GridHandler& g) {
  auto rows = all_rows(g);
  for (auto& r : rows) {
    while (!r.empty() && (r.back() == '.' || r.back() == ' ')) r.pop_back();
  }
  return rows;
}

void resize(GridHandler& g, std::uint64_t lines, std::uint64_t cols) {
  g.resize(GridSize{lines, cols, 8, 16});
}

TEST_P(GridResize, ColumnChangesRewrapAndKeepTheCursorOnItsCharacter) {
  struct Case {
    std::uint64_t cols;
    std::vector<std::string> rows;
    ScreenPoint cursor;
    bool pending_wrap;
  };
  const Case cases[] = {
      {8, {"abcdef..", "........"}, {0, 6}, false},
      {5, {"abcde", "f...."}, {1, 1}, false},
      {3, {"abc", "def"}, {1, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cols);
    GridHandler g = make_grid(2, 4);
    print(g, "abcdef");
    resize(g, 2, c.cols);
    EXPECT_EQ(all_rows(g), c.rows);
    EXPECT_EQ(g.cursor().point, c.cursor);
    EXPECT_EQ(g.cursor().input_needs_wrap, c.pending_wrap);
    EXPECT_EQ(g.row_wraps(0), c.cols < 6);
  }
}

TEST_P(GridResize, PendingWrapIsClearedWhenTheRowWidens) {
  GridHandler g = make_grid(2, 4);
  print(g, "abcd");
  ASSERT_TRUE(g.cursor().input_needs_wrap);
  resize(g, 2, 8);
  EXPECT_FALSE(g.cursor().input_needs_wrap);
  EXPECT_EQ(g.cursor().point, (ScreenPoint{0, 4}));
  print(g, "e");
  EXPECT_EQ(all_rows(g)[0], "abcde...");
}

// Shrinking and growing again gives back the text, and no wide character is ever split.
TEST_P(GridResize, ShrinkThenGrowRestoresTheText) {
  std::mt19937 rng(11);
  const char* pieces[] = {"ab", "\u4e2d", "xyz", "\n", "\u00e9", "12345"};
  GridHandler g = make_grid(6, 20, 1000);
  for (int i = 0; i < 60; ++i) print(g, pieces[rng() % std::size(pieces)]);
  const auto before = texts(g);
  for (std::uint64_t cols : {13u, 7u, 3u, 2u, 9u}) {
    resize(g, 6, cols);
    for (std::uint64_t r = 0; r < g.total_rows(); ++r) {
      RowRef row = g.row(r);
      for (std::size_t c = 0; c + 1 < row->size(); ++c) {
        if ((*row)[c].flags & cflags::WIDE) {
          EXPECT_TRUE((*row)[c + 1].flags & cflags::WIDE_SPACER);
        }
      }
      EXPECT_FALSE((*row)[row->size() - 1].flags & cflags::WIDE) << "wide character split at row " << r;
    }
  }
  resize(g, 6, 20);
  EXPECT_EQ(texts(g), before);
}

// The history limit counts rows, but a rewrap to fewer columns keeps every kept line: a pane
// narrowed and widened again still holds all of it.
TEST_P(GridResize, NarrowingKeepsHistoryBeyondTheRowLimit) {
  GridHandler g = make_grid(2, 6, 4);
  print(g, "L0abc0\nL1abc1\nL2abc2\nL3abc3\nL4abc4\nL5ab");
  ASSERT_EQ(g.history_size(), 4u);
  const auto before = texts(g);
  resize(g, 2, 3);
  EXPECT_EQ(g.total_rows(), 12u);
  EXPECT_EQ(texts(g).front(), "L0a");
  resize(g, 2, 6);
  EXPECT_EQ(texts(g), before);

  if (GetParam()) return;  // flat storage applies its row limit as output arrives
  // Output after a narrowing holds the history at the size the rewrap left, whether a line feed
  // or a scroll of several lines adds the rows.
  resize(g, 2, 3);
  print(g, "\nZ");
  EXPECT_EQ(g.history_size(), 10u);
  EXPECT_EQ(texts(g).front(), "bc0");
  g.scroll_up(2);
  EXPECT_EQ(g.history_size(), 10u);
  EXPECT_EQ(texts(g).front(), "bc1");
}

TEST_P(GridResize, LineChangesMoveRowsBetweenScreenAndHistory) {
  GridHandler g = make_grid(3, 4);
  print(g, "a\nb\nc\nd\ne");
  ASSERT_EQ(g.history_size(), 2u);
  resize(g, 5, 4);  // history comes back into view
  EXPECT_EQ(screen(g), (std::vector<std::string>{"a...", "b...", "c...", "d...", "e..."}));
  EXPECT_EQ(g.cursor().point, (ScreenPoint{4, 1}));
  resize(g, 2, 4);  // the cursor line stays on screen
  EXPECT_EQ(screen(g), (std::vector<std::string>{"d...", "e..."}));
  EXPECT_EQ(g.scroll_region().end, 2u);

  GridHandler empty = make_grid(2, 4);
  print(empty, "x");
  resize(empty, 4, 4);  // nothing in history: new lines appear below
  EXPECT_EQ(screen(empty), (std::vector<std::string>{"x...", "....", "....", "...."}));
}

TEST_P(GridResize, ZeroLinesAndUnchangedSizesDoNothingButStoreTheCellSize) {
  GridHandler g = make_grid(2, 4);
  print(g, "ab");
  g.resize(GridSize{0, 10, 1, 1});
  EXPECT_EQ(g.columns(), 4u);
  g.resize(GridSize{2, 4, 9, 18});
  EXPECT_EQ(g.cell_width_px(), 9u);
  EXPECT_EQ(screen(g)[0], "ab..");
}

TEST_P(GridResize, NewTabStopsEveryEightColumns) {
  GridHandler g = make_grid(2, 10);
  g.goto_col(Column{3});
  g.set_horizontal_tabstop();
  resize(g, 2, 20);
  std::vector<bool> expected(20, false);
  expected[0] = expected[8] = expected[3] = expected[16] = true;
  EXPECT_EQ(g.tabs(), expected);
}

TEST_P(GridResize, FinishedGridKeepsNoEmptyLinesBelowItsOutput) {
  GridHandler g = make_grid(10, 4);
  print(g, "a\nb\nc");
  g.carriage_return();
  g.mark_finished();
  EXPECT_EQ(g.visible_rows(), 3u);
  resize(g, 20, 4);
  EXPECT_EQ(g.visible_rows(), 3u);
  EXPECT_EQ(all_rows(g), (std::vector<std::string>{"a...", "b...", "c..."}));
}

TEST_P(GridResize, TruncatingColumnsCutsAtTheCursorAndKeepsAtLeastOne) {
  struct Case {
    std::string_view text;
    std::uint64_t columns_after;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"ab\nxyz", 3, {"ab.", "xyz"}},
      // The cursor at column 0: a grid without columns could hold nothing, so one stays.
      {"ab\nxyz\n", 1, {"a", "x", "."}},
      // A pending wrap at the last column keeps every column.
      {"abcdef", 6, {"abcdef"}},
  };
  for (const Case& c : cases) {
    GridHandler g = make_grid(5, 6);
    print(g, c.text);
    g.truncate_storage();
    g.truncate_columns_to_cursor();
    EXPECT_EQ(g.columns(), c.columns_after) << c.text;
    EXPECT_EQ(all_rows(g), c.rows) << c.text;
    EXPECT_LT(g.cursor().point.col, g.columns());
    print(g, "Q");  // still writable
  }
}

INSTANTIATE_TEST_SUITE_P(FlatStorageOnAndOff, GridResize, ::testing::Bool());

TEST(GridResize, AlternateScreenDoesNotReflow) {
  GridHandler g = make_grid(2, 4, 0, {}, /*alt=*/true);
  print(g, "abcdef");
  resize(g, 2, 8);
  EXPECT_EQ(screen(g), (std::vector<std::string>{"abcd....", "ef......"}));
  resize(g, 2, 3);
  EXPECT_EQ(screen(g), (std::vector<std::string>{"abc", "ef."}));
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing
