/*
 * Checks which rows a regular-expression filter leaves visible, as runs of rows labelled match,
 * context or cursor. One test compares fixed text with expected runs; the other feeds random
 * output to a grid, updates its filter after each batch, and compares with a copy whose filter is
 * set anew.
 */
#include <random>

#include "grid_fixture.h"

namespace kivo::terminal::model::grid::testing {
namespace {

using Kind = DisplayedRangeKind;

TEST(GridFilter, ShowsMatchingLinesWithContextAndTheCursorLine) {
  GridHandler g = make_grid(12, 6);
  print(g, "one\nerr 1\ntwo\nthree\nfour\nerror two\nfive\n$ ");
  g.set_filter(std::make_shared<re2::RE2>("err"), 1, false);
  const std::vector<DisplayedRange> expected = {
      {0, 0, Kind::Context}, {1, 1, Kind::Match}, {2, 2, Kind::Context},
      {4, 4, Kind::Context}, {5, 6, Kind::Match},  // "error two" wraps into row 6
      {7, 7, Kind::Context}, {8, 8, Kind::Cursor}};
  EXPECT_EQ(g.filter()->displayed.ranges(), expected);

  // Inverted, the rows without err are the matches: 0, then 2 to 4, then 7 and 8. Cursor row 8
  // joins the last run, so no separate cursor range appears.
  g.set_filter(std::make_shared<re2::RE2>("err"), 0, true);
  const std::vector<DisplayedRange> inverted = {{0, 0, Kind::Match}, {2, 4, Kind::Match},
                                                {7, 8, Kind::Match}};
  EXPECT_EQ(g.filter()->displayed.ranges(), inverted);
  g.clear_filter();
  EXPECT_FALSE(g.filter());
}

// Updating after each batch of output gives what a full computation gives.
TEST(GridFilter, IncrementalUpdatesEqualAFullRecompute) {
  for (bool flat : {false, true}) {
    for (std::uint64_t context : {0u, 1u, 3u}) {
      for (bool inverted : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "flat " << flat << " context " << context << " inverted " << inverted);
        FlatStorageFlag flag(flat);
        GridHandler g = make_grid(8, 9, 10000);
        auto pattern = std::make_shared<re2::RE2>("x+y");
        g.set_filter(pattern, context, inverted);
        std::mt19937 rng(context * 7 + inverted + flat * 3);
        const char* pieces[] = {"ab", "xy", "\n", "x", "y", "long line text", "\r", "\n\n"};
        for (int batch = 0; batch < 60; ++batch) {
          for (int k = 0; k < 4; ++k) {
            // x and y may arrive as separate pieces, so a line can begin to match in a later
            // batch, and a carriage return lets new text overwrite a match.
            const char* piece = pieces[rng() % std::size(pieces)];
            if (piece[0] == '\r') g.carriage_return(); else print(g, piece);
          }
          g.apply_filter();
          // Only the copy gets a new filter; g goes into the next batch with its incrementally
          // updated one.
          GridHandler fresh = g;
          fresh.set_filter(pattern, context, inverted);
          ASSERT_EQ(g.filter()->displayed.ranges(), fresh.filter()->displayed.ranges()) << "after batch " << batch;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing
