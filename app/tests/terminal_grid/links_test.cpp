/*
 * Checks how a grid finds URLs and file paths around a displayed point. Each test prints text,
 * asks about a point in it or beside it, and compares the answer, whose start and end cells are
 * both inclusive. URL lookup gives one range or nothing; path lookup gives an ordered list of
 * candidates with parsed locations.
 */
#include <cstdlib>

#include "grid_fixture.h"

namespace kivo::terminal::model::grid::testing {
namespace {

using Range = std::optional<std::pair<Point, Point>>;

TEST(GridLinks, UrlAroundAPoint) {
  struct Case {
    const char* text;
    std::uint64_t col;
    Range expected;
  } cases[] = {
      {"see https://x.org/a_(b). end", 10, std::pair{Point{0, 4}, Point{0, 22}}},  // full stop left out
      {"(https://x.org/a) z", 5, std::pair{Point{0, 1}, Point{0, 15}}},           // unopened ")" ends it
      {"ftp://h.io", 0, std::pair{Point{0, 0}, Point{0, 9}}},
      {"HTTP://h.io/x?", 12, std::pair{Point{0, 0}, Point{0, 12}}},  // trailing "?" left out
      {"go https://h.io", 2, std::nullopt},                          // on a space
      {"xhttps://h.io", 9, std::nullopt},                            // scheme inside a word
      {"https://h.io x", 13, std::nullopt},                          // after the URL
      {"no url here", 4, std::nullopt},
  };
  for (const Case& c : cases) {
    GridHandler g = make_grid(2, 40);
    print(g, c.text);
    EXPECT_EQ(g.url_at_displayed_point(Point{0, c.col}), c.expected) << c.text;
  }
}

TEST(GridLinks, UrlAcrossWrappedRowsAndTooFarBack) {
  GridHandler g = make_grid(3, 10);
  print(g, "a https://h.io/long");  // wraps after "https://"
  EXPECT_EQ(g.url_at_displayed_point(Point{1, 3}), (std::pair{Point{0, 2}, Point{1, 8}}));

  GridHandler big = make_grid(20, 100);
  print(big, "https://" + std::string(1100, 'a'));
  EXPECT_EQ(big.url_at_displayed_point(Point{11, 50}), std::nullopt);
  GridHandler long_url = make_grid(20, 100);
  print(long_url, "https://" + std::string(900, 'a'));
  // 8 + 900 = 908 characters fill rows 0 to 8 and eight cells of row 9, hence the end at column 7.
  // The scheme starts 900 cells before the point and is still found.
  EXPECT_EQ(long_url.url_at_displayed_point(Point{9, 0}), (std::pair{Point{0, 0}, Point{9, 7}}));
}

// Keeps the candidates' order, so the comparisons check the order as well as the paths.
std::vector<std::string> paths(const std::vector<FilePathCandidate>& candidates) {
  std::vector<std::string> out;
  for (const auto& c : candidates) out.push_back(c.location.path);
  return out;
}

TEST(GridLinks, PathCandidatesCombineFragmentsAroundThePoint) {
  GridHandler g = make_grid(3, 30);
  print(g, "cat src/main.rs\nopen x.rs now");
  // The point lies inside src/main.rs. Candidates start at cat, at the space and at src, leftmost
  // first, so the longest comes first.
  const auto cat = g.file_path_candidates_at_displayed_point(Point{0, 9});
  EXPECT_EQ(paths(cat), (std::vector<std::string>{"cat src/main.rs", " src/main.rs", "src/main.rs"}));
  EXPECT_EQ(cat.back().start, (Point{0, 4}));
  EXPECT_EQ(cat.back().end, (Point{0, 14}));
  // Candidates may start at the point; none ends in a space.
  EXPECT_EQ(paths(g.file_path_candidates_at_displayed_point(Point{1, 5})),
            (std::vector<std::string>{"open x.rs now", "open x.rs", " x.rs now", " x.rs", "x.rs now", "x.rs"}));
}

TEST(GridLinks, PathCandidatesReachIntoWrappedRowsAndParseLocations) {
  GridHandler g = make_grid(3, 8);
  print(g, "xx src/main.rs:12");  // "xx src/m" wraps into "ain.rs:1", then "2"
  const auto found = g.file_path_candidates_at_displayed_point(Point{1, 2});
  auto it = std::ranges::find_if(found, [](const auto& c) {
    return c.location.path == "src/main.rs" && c.location.line == 12u;
  });
  ASSERT_NE(it, found.end());
  EXPECT_EQ(it->start, (Point{0, 3}));
  // The range includes the line suffix: the path stops at .rs, while the last cell is the 2 alone
  // on row 2.
  EXPECT_EQ(it->end, (Point{2, 0}));

  const char* home = std::getenv("HOME");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = home ? home : "";
  ::setenv("HOME", "/home/t", 1);
  GridHandler t = make_grid(2, 20);
  print(t, "~/a.txt");
  const auto tilde = t.file_path_candidates_at_displayed_point(Point{0, 0});
  ::setenv("HOME", saved.c_str(), 1);
  // Checked only after HOME is set back, because a failing ASSERT leaves the test at once.
  ASSERT_FALSE(tilde.empty());
  EXPECT_EQ(tilde.front().location.path, "/home/t/a.txt");
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing
