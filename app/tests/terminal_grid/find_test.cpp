#include "grid_fixture.h"
#include "terminal/model/grid/find.h"
#include "terminal/model/grid/logical_line.h"

namespace kivo::terminal::model::grid::testing {
namespace {

TEST(GridFind, MatchesFollowWrapsMapToCellsAndStopAtLineEnds) {
  GridHandler g = make_grid(5, 6);
  print(g, "a \u4e2dfoo bar\nfo\no foo");
  // Rows: "a 中fo" (wrapped), "o bar", "fo", "o foo".
  const re2::RE2 foo("foo");
  const auto all = find_in_grid(g, foo, Point{0, 0}, Point{4, 5});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], (GridMatch{Point{0, 4}, Point{1, 0}}));  // across the soft wrap
  EXPECT_EQ(all[1], (GridMatch{Point{3, 2}, Point{3, 4}}));  // "fo" / "o" is two lines: no match
  EXPECT_EQ(find_in_grid(g, re2::RE2("\u4e2d"), Point{0, 0}, Point{4, 5})[0],
            (GridMatch{Point{0, 2}, Point{0, 2}}));
  const auto back = find_in_grid(g, foo, Point{0, 0}, Point{4, 5}, Direction::Backward);
  EXPECT_EQ(back.front(), all.back());
  EXPECT_TRUE(find_in_grid(g, foo, Point{2, 0}, Point{2, 5}).empty());
}

TEST(GridFind, SearchesFlatScrollbackToo) {
  FlatStorageFlag flag(true);
  GridHandler g = make_grid(2, 10);
  print(g, "needle 1\nhay\nhay\nneedle 2\nhay");
  ASSERT_EQ(g.history_size(), 3u);
  const auto found = find_in_grid(g, re2::RE2("needle \\d"), Point{0, 0}, Point{4, 9});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].start, (Point{0, 0}));
  EXPECT_EQ(found[1].end, (Point{3, 7}));
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing

namespace kivo::terminal::model::grid::testing {
namespace {

// What a search line by line finds: every logical line read as text, the pattern run over each.
std::vector<GridMatch> find_line_by_line(const GridHandler& g, const re2::RE2& pattern) {
  std::vector<GridMatch> out;
  for (std::uint64_t r = 0; r < g.total_rows();) {
    const auto line = read_logical_line(g, r);
    if (!line) break;
    re2::StringPiece text(line->text), m;
    for (std::size_t pos = 0;
         pos <= text.size() && pattern.Match(text, pos, text.size(), re2::RE2::UNANCHORED, &m, 1);) {
      const auto b = static_cast<std::size_t>(m.data() - text.data());
      if (!m.empty()) out.push_back(GridMatch{line->point_at(b), line->point_at(b + m.size() - 1)});
      pos = m.empty() ? b + 1 : b + m.size();
    }
    r = line->last_row + 1;
  }
  return out;
}

// Many lines are searched as one text (from flat storage's bytes, or read from the rows' cells);
// that finds what a search line by line finds.
class GridFindJoined : public ::testing::TestWithParam<bool> {};

TEST_P(GridFindJoined, ManyLinesSearchedAsOneTextFindWhatALineSearchFinds) {
  FlatStorageFlag flag(GetParam());
  GridHandler g = make_grid(3, 8);
  // Wrapped lines, wide characters, an unwritten gap, empty lines, and a wrapped line that runs
  // from the scrollback into the screen.
  print(g, "ab ab AB\nfoo\n\n\u4e2d\u6587ab\u4e2dfoo.bar\nx");
  g.move_forward(3);
  print(g, "ab\nfoofoo 99 999 ab\nAb\n\nend ab ab ab ab ab x99ab\nz");
  ASSERT_GE(g.history_size(), 10u);
  ASSERT_TRUE(g.row_wraps(g.history_size() - 1));
  struct Case {
    const char* query;
    bool regex;
    bool case_sensitive;
  };
  const Case cases[] = {
      {"ab", false, true},   {"ab", false, false}, {"99", false, false},    {"x   ab", false, true},
      {".", false, true},    {"^ab", true, false}, {"ab$", true, false},    {"\\bfoo\\b", true, true},
      {"\\s+", true, true},  {"[^x]+", true, true}, {"\u4e2d.", true, true}, {"(?s).b", true, true},
      {"\\Aab", true, true}, {"9{2}", true, true},  {"", false, true},       {"o.b", true, true},
  };
  for (const Case& c : cases) {
    re2::RE2::Options options;
    options.set_case_sensitive(c.case_sensitive);
    auto re = std::make_shared<const re2::RE2>(c.regex ? c.query : re2::RE2::QuoteMeta(c.query), options);
    const bool literal = !c.regex && c.case_sensitive;
    const GridPattern pattern(re, literal ? std::optional<std::string>(c.query) : std::nullopt);
    const auto expected = find_line_by_line(g, *re);
    const Point end{g.total_rows() - 1, g.columns() - 1};
    EXPECT_EQ(find_in_grid(g, pattern, Point{0, 0}, end), expected) << c.query;
    // From the middle of a line to the middle of another, as the chunks of a long search cut.
    std::vector<GridMatch> inside;
    for (const GridMatch& m : expected) {
      if (m.start >= Point{1, 3} && m.end <= Point{12, 2}) inside.push_back(m);
    }
    EXPECT_EQ(find_in_grid(g, pattern, Point{1, 3}, Point{12, 2}), inside) << c.query;
  }
  EXPECT_EQ(find_line_by_line(g, re2::RE2("ab")).size(), 11u);
}

INSTANTIATE_TEST_SUITE_P(FlatScrollback, GridFindJoined, ::testing::Bool());

}  // namespace
}  // namespace kivo::terminal::model::grid::testing
