/*
 * Checks the translation between the rows a filtered grid shows and the rows it stores, and what
 * builds on it: stable points, secrets, text reading and selections. A filter leaves inclusive
 * ranges of stored rows, and displayed rows count through them in order. Stable points add the
 * rows that have left storage, while logical positions count whole lines and so survive a change
 * of width. Selections start from anchors on cell halves and end as displayed ranges, widened to
 * words, links or lines by type.
 */
#include "grid_fixture.h"
#include "semantic_selection/semantic_selection.h"

namespace kivo::terminal::model::grid {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// SelectedRange; inside the testing namespace, failures would lose this readable form.
inline void PrintTo(const SelectedRange& r, std::ostream* os) {
  *os << "(" << r.start.row << "," << r.start.col << ")-(" << r.end.row << "," << r.end.col << ")"
      << (r.reversed ? " reversed" : "");
}


namespace testing {
namespace {

constexpr const char* kTarget = "kivo::terminal::model::grid::displayed_output";

// A 10-line grid of one-word rows, filtered to the rows holding "keep".
GridHandler filtered_grid() {
  GridHandler g = make_grid(10, 12);
  print(g, "a\nb\nkeep c\nkeep d\ne\nf\ng\nkeep h");  // the cursor stays on a shown line
  // Stored rows 2, 3 and 7 remain, shown as rows 0, 1 and 2.
  g.set_filter(std::make_shared<re2::RE2>("keep"), 0, false);
  return g;
}

TEST(DisplayedOutput, MapsBothWaysOverRangesAndSkipsEmptyOnes) {
  // Both range ends are inclusive, so 2 to 3 gives two rows and 7 to 7 one. The range 5 to 4 ends
  // before it starts and adds none; displayed row 2 therefore goes straight to row 7.
  const DisplayedOutput shown({{2, 3, DisplayedRangeKind::Match},
                               {5, 4, DisplayedRangeKind::Context},
                               {7, 7, DisplayedRangeKind::Match}});
  EXPECT_EQ(shown.displayed_row_count(), 3u);
  for (auto [displayed, absolute] : {std::pair{0u, 2u}, std::pair{1u, 3u}, std::pair{2u, 7u}}) {
    EXPECT_EQ(shown.absolute_row(displayed), absolute);
    EXPECT_EQ(shown.displayed_row(absolute), displayed);
  }
  // Row 5 is hidden although the empty range names it as its start.
  for (std::uint64_t hidden : {0u, 1u, 4u, 5u, 6u, 8u}) EXPECT_EQ(shown.displayed_row(hidden), std::nullopt) << hidden;
  EXPECT_EQ(shown.absolute_row(3), std::nullopt);
  EXPECT_EQ(DisplayedOutput().absolute_row(0), std::nullopt);
}

TEST(DisplayedOutput, GridTranslationsWarnAndKeepTheGivenRowWhenTheMapHasNone) {
  GridHandler plain = make_grid(5, 10);
  // With no filter the point comes back as given, even though row 5 lies past the 5 lines of this
  // grid.
  EXPECT_EQ(plain.displayed_point(Point{5, 3}), (Point{5, 3}));
  EXPECT_EQ(plain.displayed_to_absolute_row(4), 4u);

  const GridHandler g = filtered_grid();
  ASSERT_EQ(g.displayed_output()->displayed_row_count(), 3u);
  EXPECT_EQ(g.displayed_point(Point{7, 4}), (Point{2, 4}));
  EXPECT_EQ(g.displayed_to_absolute_row(1), 3u);
  // Capture begins after the translations that succeed, so the text holds the failed ones: stored
  // row 4 is hidden, and displayed row 9 is beyond the three shown.
  LogCapture log({kTarget});
  EXPECT_EQ(g.displayed_point(Point{4, 0}), (Point{4, 0}));
  EXPECT_EQ(g.displayed_to_absolute_row(9), 9u);
  EXPECT_EQ(g.displayed_to_absolute_point(Point{9, 1}), (Point{9, 1}));
  const std::string text = log.text();
  EXPECT_NE(text.find("warning Could not translate point Point { row: 4, col: 0 } to its displayed location, "
                      "returning given point instead"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Could not translate row 9 to its original location, returning given row instead"),
            std::string::npos);
  EXPECT_NE(text.find("Could not translate point Point { row: 9, col: 1 } to its original location"),
            std::string::npos);
}

TEST(DisplayedOutput, StablePointsCountRowsThatLeftStorage) {
  for (bool flat : {false, true}) {
    SCOPED_TRACE(flat);
    FlatStorageFlag flag(flat);
    GridHandler g = make_grid(3, 8, 2);
    print(g, "r0\nr1\nr2\nr3\nr4\nr5\nr6");
    const std::uint64_t dropped = g.dropped_rows();
    // Besides proving that rows were dropped, this keeps the unsigned dropped - 1 below from
    // wrapping. The count is read from the grid, so the test does not fix how many rows either
    // storage keeps.
    ASSERT_GT(dropped, 0u);
    EXPECT_EQ(g.displayed_to_stable_point(Point{1, 2}), (Point{1 + dropped, 2}));
    EXPECT_EQ(g.displayed_to_stable_rows(0, 2), (std::pair{dropped, dropped + 2}));
    EXPECT_EQ(g.stable_to_displayed_point(Point{dropped + 1, 2}), (Point{1, 2}));
    EXPECT_EQ(g.stable_to_displayed_point(Point{dropped - 1, 0}), std::nullopt);  // gone from storage
  }
}

TEST(DisplayedOutput, SecretsAreFoundUnderDisplayedOrAbsolutePoints) {
  GridHandler g = make_grid(6, 30);
  print(g, "nothing\nip 10.0.0.1 here\nmore");
  g.apply_filter();
  // Only stored row 1 stays, as displayed row 0. The address begins at column 3, so column 4 is
  // inside it and column 0 is not.
  g.set_filter(std::make_shared<re2::RE2>("ip"), 0, false);
  const auto shown = g.secret_at_displayed_point(Point{0, 4}, false);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->second->text, "10.0.0.1");
  // With true the row is taken as stored, with false as displayed; both must lead to the same
  // secret.
  EXPECT_EQ(g.secret_at_displayed_point(Point{1, 4}, true)->first, shown->first);
  EXPECT_EQ(g.secret_at_displayed_point(Point{0, 0}, false), std::nullopt);
}

TEST(DisplayedOutput, TextIsReadInDisplayedRowsUnlessAllRowsAreAsked) {
  const GridHandler g = filtered_grid();
  const Point first{0, 0};
  const Point last{2, 11};
  EXPECT_EQ(g.text_in_rows(first, last, {}), "keep c\nkeep d\nkeep h");
  GridHandler::TextOptions all;
  all.all_rows = true;
  // The same two points now mean stored rows 0 to 2, so hidden rows are read and the later matches
  // fall outside.
  EXPECT_EQ(g.text_in_rows(first, last, all), "a\nb\nkeep c");
}

TEST(DisplayedOutput, LogicalLinePositionsSurviveAWidthChange) {
  GridHandler g = make_grid(20, 80);
  std::string text;
  for (int i = 0; i < 10; ++i) text += "line" + std::to_string(i) + "\n";
  text += std::string(200, 'w');  // one line over rows 10-12
  print(g, text);
  EXPECT_EQ(g.logical_line_point(Point{12, 5}), (Point{10, 165}));
  EXPECT_EQ(g.point_at_logical_line(10, 165), (Point{12, 5}));
  EXPECT_EQ(g.logical_line_point(Point{3, 2}), (Point{3, 2}));
  EXPECT_EQ(g.point_at_logical_line(11, 0), (Point{13, 0}));
  EXPECT_EQ(g.point_at_logical_line(40, 0), std::nullopt);

  // At 50 columns the offset 165 is three full rows plus 15, so the cell moves to column 15 while
  // its logical position stays the same.
  g.resize(GridSize{20, 50, 8, 16});
  const auto moved = g.point_at_logical_line(10, 165);
  ASSERT_TRUE(moved);
  EXPECT_EQ(g.logical_line_point(*moved), (Point{10, 165}));
  EXPECT_EQ(moved->col, 165u % 50u);
}

struct SelectionCase {
  const char* name;
  GridSelection selection;
  std::optional<SelectedRange> expected;
};

// An anchor names half of a cell, so a selection includes a cell only when it covers it from one
// side to the other.
SelectionAnchor at(std::uint64_t row, std::uint64_t col, Side side) { return {Point{row, col}, side}; }

TEST(DisplayedOutput, SelectionRangesByType) {
  GridHandler g = make_grid(6, 10);
  print(g, "foo bar_9,x\nab cd\n");  // "foo bar_9," wraps into "x"
  MemoryPreferences prefs;
  kivo_core::semantic_selection::SemanticSelection words(prefs);
  using enum SelectionType;
  // Two left anchors at columns 1 and 5 take cells 1 to 4, since column 5 is not crossed. A right
  // anchor skips its cell at the start of the range, so the reversed case begins at column 2, and
  // a left anchor at column 0 ends the range at column 9 of the row above. The line case covers
  // rows 0 and 1 because the x is wrapped text of the same line.
  const SelectionCase cases[] = {
      {"touching halves select nothing", {at(0, 4, Side::Right), at(0, 5, Side::Left), Simple}, std::nullopt},
      {"one cell side selects nothing", {at(0, 4, Side::Left), at(0, 4, Side::Left), Rect}, std::nullopt},
      {"cells", {at(0, 1, Side::Left), at(0, 5, Side::Left), Simple}, SelectedRange{{0, 1}, {0, 4}, false}},
      {"cells reversed", {at(1, 2, Side::Right), at(0, 1, Side::Right), Simple}, SelectedRange{{0, 2}, {1, 2}, true}},
      {"left end at column 0 steps into the row above",
       {at(0, 3, Side::Left), at(1, 0, Side::Left), Simple},
       SelectedRange{{0, 3}, {0, 9}, false}},
      {"past the grid", {at(9, 0, Side::Left), at(9, 3, Side::Right), Simple}, std::nullopt},
      {"word with underscore and digits stops at the point",
       {at(0, 5, Side::Left), at(0, 5, Side::Right), Semantic},
       SelectedRange{{0, 4}, {0, 8}, false}},
      {"word on one point anchored left is reversed",
       {at(0, 1, Side::Right), at(0, 1, Side::Left), Semantic},
       SelectedRange{{0, 0}, {0, 2}, true}},
      {"whitespace alone", {at(0, 3, Side::Left), at(0, 3, Side::Right), Semantic}, SelectedRange{{0, 3}, {0, 3}, false}},
      {"lines follow the wrap", {at(1, 1, Side::Left), at(0, 2, Side::Left), Lines}, SelectedRange{{0, 0}, {1, 9}, true}},
  };
  for (const SelectionCase& c : cases) {
    EXPECT_EQ(g.selection_to_displayed_range(c.selection, words), c.expected) << c.name;
  }
}

TEST(DisplayedOutput, WordSelectionsWidenToTheLinkOrTheSmartToken) {
  GridHandler g = make_grid(4, 40);
  print(g, "see https://x.io/a?b=1 now");
  MemoryPreferences prefs;
  kivo_core::semantic_selection::SemanticSelection settings(prefs);
  GridSelection word{at(0, 12, Side::Left), at(0, 12, Side::Right), SelectionType::Semantic};
  // The default allowlist keeps "/" and "." inside words; ":" and "?" end them.
  EXPECT_EQ(g.selection_to_displayed_range(word, settings), (SelectedRange{{0, 10}, {0, 17}, false}));

  GridSelection linked = word;
  // With the last field false, the end column 22 is left out: it is the space after the address,
  // and the answer stops at 21.
  linked.link_range = LinkRange{{0, 4}, {0, 22}, false};
  EXPECT_EQ(g.selection_to_displayed_range(linked, settings), (SelectedRange{{0, 4}, {0, 21}, false}));

  GridSelection smart = word;
  // The smart search reaches the same columns as the link without being given one, crossing the
  // colon and question mark that stopped the plain word.
  smart.word_search_anchor = WordSearchAnchor::Start;
  EXPECT_EQ(g.selection_to_displayed_range(smart, settings), (SelectedRange{{0, 4}, {0, 21}, false}));
}

TEST(DisplayedOutput, LineSelectionsInAFilteredGridAnswerDisplayedRows) {
  GridHandler g = make_grid(8, 6);
  print(g, "skip\nkeep wrapped\nskip\nkeep");  // "keep w" wraps into "rapped"
  g.set_filter(std::make_shared<re2::RE2>("keep"), 0, false);
  MemoryPreferences prefs;
  kivo_core::semantic_selection::SemanticSelection settings(prefs);
  // The wrapped line holds stored rows 1 and 2, shown as rows 0 and 1. The answer covers both rows
  // in full width and leaves the unrelated match on displayed row 2 alone.
  const GridSelection lines{at(1, 2, Side::Left), at(1, 3, Side::Left), SelectionType::Lines};
  EXPECT_EQ(g.selection_to_displayed_range(lines, settings), (SelectedRange{{0, 0}, {1, 5}, false}));
}

}  // namespace
}  // namespace testing
}  // namespace kivo::terminal::model::grid
