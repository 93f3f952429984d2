// Output filter matches, a finished grid's filter after rows were dropped, truncation at the
// cursor with a filter on, and the cursor's place when widening joins a cleared wrapped row.
#include <gtest/gtest.h>

#include <random>

#include "terminal/model/ansi/processor.h"
#include "terminal_grid/grid_fixture.h"

namespace kivo::terminal::model::grid::testing {
namespace {

using Kind = DisplayedRangeKind;

TEST(FilterMatches, LatestFirstAndEmptyWhenInverted) {
  GridHandler g = make_grid(8, 6);
  // "bx x" gives two matches on one line; "dxxxxxx" wraps onto row 4.
  print(g, "a\nbx x\nc\ndxxxxxx\n");
  const auto pattern = std::make_shared<re2::RE2>("x+");
  g.set_filter(pattern, 0, false);
  const std::vector<FilterMatch> expected = {{{3, 1}, {4, 0}}, {{1, 3}, {1, 3}}, {{1, 1}, {1, 1}}};
  EXPECT_EQ(g.filter()->matches, expected);
  EXPECT_EQ(g.filter()->matched_line_range_count, 2u);

  // Lines without a match: rows 0, 2 and the cursor's empty row 5, as three runs.
  g.set_filter(pattern, 0, true);
  EXPECT_TRUE(g.filter()->matches.empty());
  EXPECT_EQ(g.filter()->matched_line_range_count, 3u);
}

// The matches kept across incremental updates are those a full computation finds.
TEST(FilterMatches, IncrementalUpdatesKeepTheMatchesOfAFullSearch) {
  for (const bool flat : {false, true}) {
    FlatStorageFlag flag(flat);
    GridHandler g = make_grid(6, 9, 10000);
    const auto pattern = std::make_shared<re2::RE2>("x+y");
    g.set_filter(pattern, 1, false);
    std::mt19937 rng(flat ? 11 : 5);
    const char* pieces[] = {"ab", "xy", "\n", "x", "y", "long xy line xxy", "\r", "\x1b[A"};
    for (int batch = 0; batch < 80; ++batch) {
      for (int k = 0; k < 4; ++k) {
        const std::string_view piece = pieces[rng() % std::size(pieces)];
        if (piece == "\r") {
          g.carriage_return();
        } else if (piece == "\x1b[A") {
          g.move_up(1);
        } else {
          print(g, piece);
        }
      }
      g.apply_filter();
      GridHandler fresh = g;
      fresh.set_filter(pattern, 1, false);
      ASSERT_EQ(g.filter()->matches, fresh.filter()->matches) << "flat " << flat << " batch " << batch;
    }
  }
}

// Rows leaving the top renumber every absolute row; once the grid is finished its filter is
// computed again instead of keeping ranges that point at other rows.
TEST(FinishedFilter, IsRecomputedWhenRowsWereDropped) {
  for (const bool flat : {false, true}) {
    FlatStorageFlag flag(flat);
    GridHandler g = make_grid(3, 10, /*scrollback=*/4);
    const auto pattern = std::make_shared<re2::RE2>("x");
    g.set_filter(pattern, 0, false);
    for (int i = 0; i < 12; ++i) {
      print(g, i % 3 == 0 ? "x\n" : "y\n");
      g.apply_filter();
    }
    ASSERT_GT(g.dropped_rows(), 0u);
    g.mark_finished();
    GridHandler fresh = g;
    fresh.set_filter(pattern, 0, false);
    EXPECT_EQ(g.filter()->displayed.ranges(), fresh.filter()->displayed.ranges()) << flat;
    for (const DisplayedRange& r : g.filter()->displayed.ranges()) {
      EXPECT_EQ(g.text_in_rows(Point{r.start, 0}, Point{r.start, 0}, {.all_rows = true}), "x") << flat;
    }
  }
}

// Finishing with the cursor moved up removes the rows below it: the filter must not keep
// showing them.
TEST(FinishedFilter, TruncationCutsTheShownRowsAtTheCursor) {
  struct Case {
    const char* pattern;
    bool inverted;
    std::vector<DisplayedRange> expected;
  };
  // The cursor's line keeps its range until the filter is next computed in full.
  const Case cases[] = {
      {"[a-z]", false, {{0, 1, Kind::Match}}},
      {"b", true, {{0, 0, Kind::Match}, {1, 1, Kind::Cursor}}},
      {"c", false, {{1, 1, Kind::Cursor}}},
      {"a", false, {{0, 0, Kind::Match}, {1, 1, Kind::Cursor}}},
  };
  for (const bool flat : {false, true}) {
    for (const Case& c : cases) {
      FlatStorageFlag flag(flat);
      GridHandler g = make_grid(6, 10);
      g.set_filter(std::make_shared<re2::RE2>(c.pattern), 0, c.inverted);
      print(g, "a\nb\nc\n");
      g.apply_filter();
      g.move_up(2);
      g.apply_filter();  // the batch with CSI 2A ends: nothing is dirty when the grid finishes
      g.mark_finished();
      ASSERT_EQ(g.cursor_absolute_row(), 1u);
      EXPECT_EQ(g.filter()->displayed.ranges(), c.expected) << c.pattern << " flat " << flat;
      std::uint64_t shown = 0;
      for (const DisplayedRange& r : c.expected) shown += r.end - r.start + 1;
      EXPECT_EQ(g.filter()->displayed.displayed_row_count(), shown) << c.pattern << " flat " << flat;
    }
  }
}

// Flat storage switched on while the row buffer holds history: the states truncation checks for
// are logged, and the grid still ends at the cursor row.
TEST(FinishedGrid, TruncationLogsUnexpectedScrollbackAndCarriesOn) {
  LogCapture log({"kivo::terminal::model::grid::grid_handler"});
  FlatStorageFlag off(false);
  GridHandler g = make_grid(3, 10);
  print(g, "r0\nr1\nr2\nr3\n");
  ASSERT_GT(g.history_size(), 0u);
  FlatStorageFlag on(true);
  print(g, "r4\nr5\nr6\n");
  ASSERT_GT(g.flat_storage().row_count(), 0u);
  g.move_up(2);
  g.mark_finished();
  const std::string text = log.text();
  EXPECT_NE(text.find("Assertion `self.grid.history_size() == 0` failed: expected"), std::string::npos);
  EXPECT_NE(text.find("Assertion `self.grid.total_rows() == self.grid.visible_rows()` failed: should have a full "
                      "visible region if we had rows in flat storage"),
            std::string::npos);
  EXPECT_NE(text.find("Assertion `self.grid.history_size() == num_rows_to_push` failed: expected"),
            std::string::npos);
  EXPECT_EQ(g.cursor_absolute_row() + 1, g.total_rows());
}

// Finishing clears the cells after the cursor in the default background. Where the row's unused
// tail is coloured (the line feed that made it had a coloured background), the cleared cells
// stay occupied: a later reset in that colour, trusting the last cell's background, would leave
// them uncoloured.
TEST(FinishedGrid, ClearingAfterTheCursorBeforeAColouredTailKeepsTheRowSound) {
  for (const bool flat : {false, true}) {
    FlatStorageFlag flag(flat);
    GridHandler g = make_grid(3, 10);
    ansi::Processor processor;
    ansi::DiscardingReplyWriter writer;
    processor.advance(g, "\x1b[41m\n\n\n\x1b[0mabcdef\x1b[3G", writer);
    g.mark_finished();
    g.storage().check_invariants();
    const Row& row = g.storage().screen(g.cursor().point.line);
    EXPECT_EQ(row[3].bg(), kivo_terminal::model::grid::default_bg) << flat;
    EXPECT_EQ(row[9].bg(), kivo_terminal::model::grid::Color::named(kivo_terminal::model::grid::NamedColor::Red))
        << flat;
  }
}

// The case the ResizeFix flag was made for: widening joins a cleared row back onto the wrapped
// row above it, with the cursor on the cleared row. The cursor is carried as a content offset,
// so it lands after the joined text whatever the flag says.
TEST(ResizeFix, CursorOnAClearedContinuationRowKeepsItsOffset) {
  namespace features = kivo_core::features;
  const bool was = features::is_enabled(features::FeatureFlag::ResizeFix);
  struct Case {
    const char* text;
    std::uint64_t cursor_col;
    std::uint64_t expected_col;
  };
  const Case cases[] = {{"abcde", 0, 4}, {"abcdefg", 2, 6}};
  for (const bool fix : {false, true}) {
    for (const bool flat : {false, true}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "fix " << fix << " flat " << flat << " " << c.text);
        features::set_enabled(features::FeatureFlag::ResizeFix, fix);
        FlatStorageFlag flag(flat);
        // One line: the wrapped row "abcd" goes to history, the cursor stays on screen line 0.
        GridHandler g = make_grid(1, 4);
        print(g, c.text);
        ASSERT_EQ(g.history_size(), 1u);
        g.clear_line(ansi::LineClearMode::All);
        g.goto_col(Column(c.cursor_col));
        g.resize(GridSize{1, 8, 8, 16});
        EXPECT_EQ(all_rows(g)[g.cursor_absolute_row()].substr(0, 4), "abcd");
        EXPECT_EQ(g.cursor().point.col, c.expected_col);
        EXPECT_FALSE(g.cursor().input_needs_wrap);
        print(g, "Z");
        EXPECT_EQ(all_rows(g)[g.cursor_absolute_row()].substr(c.expected_col, 1), "Z");
      }
    }
  }
  features::set_enabled(features::FeatureFlag::ResizeFix, was);
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing
