/*
 * Pins down where word motions stop, as lists of character offsets from a given start. A walk is
 * drained through next() into a vector and compared with the stops written in a table, so an extra
 * stop at the end fails as surely as a missing one. The vim rules and the forward subword rules
 * run over a Buffer and over a plain string with one expected list, which keeps the two sources in
 * step.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "editor/view/model/buffer/word_boundaries.h"

namespace {

using namespace kivo::editor::buffer;

std::vector<std::uint64_t> all(WordBoundaries boundaries) {
  std::vector<std::uint64_t> offsets;
  while (auto offset = boundaries.next()) {
    offsets.push_back(*offset);
    // The cap turns a walk that never runs dry into a failed comparison instead of a hang; it is
    // checked after the push, so up to 65 offsets come back.
    if (offsets.size() > 64) break;
  }
  return offsets;
}

// Each table row runs over the buffer and over the string: one rule set for both sources.
TEST(EditorWordBoundaries, VimMotionsOverBufferAndString) {
  struct Case {
    std::string text;
    std::uint64_t from;
    bool forward;
    // Stops on the last character of a run instead of the start of the next: "foo.bar  baz" from 0
    // gives 2, 3, 6, 11 rather than 3, 4, 9, 12.
    bool to_end;
    // Lets punctuation belong to the word, so "foo.bar" is one run and the next stop from 0 is 9.
    bool big_word;
    std::vector<std::uint64_t> expected;
  };
  const std::string text = "foo.bar  baz";
  const std::vector<Case> cases = {
      {text, 0, true, false, false, {3, 4, 9, 12}},
      {text, 0, true, false, true, {9, 12}},
      {text, 0, true, true, false, {2, 3, 6, 11}},
      {text, 11, false, false, false, {9, 4, 3, 0}},
      {text, 11, false, true, false, {6, 3, 2, 0}},
      // At the end both rules stop at the end, never beyond the text.
      {text, 12, true, false, false, {12}},
      {text, 12, true, true, false, {12}},
      {"", 0, true, false, false, {0}},
      {"", 0, true, true, false, {0}},
      // White space never stops a run of its own, and other scripts are words.
      {"ab   \u00e9\u4e16 \u00abx\u00bb", 0, true, false, false, {5, 8, 9, 10, 11}},
      {"a\u3000b", 0, true, false, false, {2, 3}},
  };
  for (const Case& c : cases) {
    Buffer buffer(ReplicaId("a"), c.text);
    auto over_buffer = WordBoundaries::over_buffer(buffer, c.from, c.forward, c.to_end, c.big_word);
    ASSERT_TRUE(over_buffer);
    EXPECT_EQ(all(*over_buffer), c.expected) << c.text << " from " << c.from;
    EXPECT_EQ(all(WordBoundaries::over_string(c.text, c.from, c.forward, c.to_end, c.big_word)), c.expected)
        << c.text << " from " << c.from;
  }

  Buffer buffer(ReplicaId("a"), text);
  // Counted from zero: the stops are 3, 4, 9, 12, so index 2 is 9.
  EXPECT_EQ(WordBoundaries::over_buffer(buffer, 0, true, false, false)->nth(2), 9u);
  // The result is the number of steps left over: four stops exist, so 10 - 4 = 6.
  EXPECT_EQ(WordBoundaries::over_buffer(buffer, 0, true, false, false)->advance_by(10), 6u);
  // An offset equal to the length, 12 here, is a valid start, as the table shows; 13 yields no
  // walk at all.
  EXPECT_FALSE(WordBoundaries::over_buffer(buffer, 13, true, false, false));
}

TEST(EditorWordBoundaries, EditorWordEdgesAndSeparatorClasses) {
  using Direction = WordEdges::Direction;
  const auto edges = [](const std::string& text, std::uint64_t from, Direction direction, bool in_word,
                        SeparatorClass separators = {}) {
    Buffer buffer(ReplicaId("a"), text);
    WordEdges walk(buffer, from, direction, in_word, separators);
    std::vector<std::uint64_t> offsets;
    while (auto offset = walk.next()) offsets.push_back(*offset);
    return offsets;
  };
  EXPECT_EQ(edges("ab  cd", 0, Direction::ForwardToEnds, true), (std::vector<std::uint64_t>{2, 6}));
  EXPECT_EQ(edges("ab  cd", 0, Direction::ForwardToStarts, true), (std::vector<std::uint64_t>{4, 6}));
  // Starting on an edge reports that edge first, so a caller can get its own start back.
  EXPECT_EQ(edges("ab  cd", 2, Direction::ForwardToEnds, true), (std::vector<std::uint64_t>{2, 6}));
  EXPECT_EQ(edges("ab  cd", 6, Direction::BackwardToStarts, false), (std::vector<std::uint64_t>{4, 0}));
  EXPECT_EQ(edges("ab", 2, Direction::ForwardToEnds, false), (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(edges("foo_bar x", 0, Direction::ForwardToEnds, true), (std::vector<std::uint64_t>{7, 9}));
  EXPECT_EQ(edges("foo.bar x", 0, Direction::ForwardToEnds, true), (std::vector<std::uint64_t>{3, 7, 9}));
  const SeparatorClass white{SeparatorClass::Kind::WhiteSpace, {}};
  EXPECT_EQ(edges("foo.bar x", 0, Direction::ForwardToEnds, true, white), (std::vector<std::uint64_t>{7, 9}));
  const SeparatorClass slash{SeparatorClass::Kind::WhiteSpaceAnd, U"/"};
  // The named characters replace the default punctuation: the dot no longer splits and the first
  // stop is the slash at 3.
  EXPECT_EQ(edges("a.b/c", 0, Direction::ForwardToEnds, true, slash), (std::vector<std::uint64_t>{3, 5}));

  struct Match {
    std::uint64_t start;
    std::string text;
  };
  const std::vector<Match> matches = {{1, "ls"}, {5, "ls"}, {9, "ls"}};
  auto [before, after] = split_matches_at<Match>(matches, 5);
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after.front().start, 5u);
  // The start alone decides: the match at 9 goes before 10 although its text reaches to 11.
  auto [all_before, none_after] = split_matches_at<Match>(matches, 10);
  EXPECT_EQ(all_before.size(), 3u);
  EXPECT_TRUE(none_after.empty());
}

}  // namespace

#include "editor/view/model/buffer/subword_boundaries.h"

namespace {

using namespace kivo::editor::buffer;

TEST(EditorSubwordBoundaries, CaseChangesAndSeparatorsInsideIdentifiers) {
  struct Case {
    std::string text;
    bool forward;
    std::vector<std::uint64_t> expected;
  };
  // A run of capitals gives its last one to the word that follows, so HTMLParser splits at 4. A
  // digit does not split going forward, yet backward version2Update stops at 8, so one direction
  // cannot be derived from the other.
  const std::vector<Case> cases = {
      {"fooBar baz", true, {3, 6, 10}},
      {"HTMLParser", true, {4, 10}},
      {"foo_bar", true, {3, 7}},
      {"foo_bar", false, {4, 0}},
      {"fooBar", false, {3, 0}},
      {"fooBAR", false, {3, 0}},
      {"HTMLParser", false, {4, 0}},
      {"  foo", true, {5}},
      {"foo2bar", true, {7}},
      {"version2Update", true, {14}},
      {"version2Update", false, {8, 0}},
      {"stra\u00dfe\u00c4nderung", true, {6, 14}},
      {"", true, {0}},
      {"", false, {0}},
  };
  for (const Case& c : cases) {
    Buffer buffer(ReplicaId("a"), c.text);
    auto walk = c.forward ? SubwordBoundaries::forward(buffer, 0) : SubwordBoundaries::backward(buffer, buffer.len());
    std::vector<std::uint64_t> offsets;
    while (auto offset = walk.next()) offsets.push_back(*offset);
    EXPECT_EQ(offsets, c.expected) << c.text << (c.forward ? " forward" : " backward");
    if (c.forward) {
      auto over_string = SubwordBoundaries::over_string(c.text, 0);
      std::vector<std::uint64_t> indices;
      while (auto index = over_string.next()) indices.push_back(*index);
      EXPECT_EQ(indices, c.expected) << c.text;
    }
  }
  Buffer rows(ReplicaId("a"), "ls\nfooBar");
  auto walk = SubwordBoundaries::forward(rows, 3);
  // Offset 3 is the start of row 1; the next stop, offset 6, comes back as row and column.
  EXPECT_EQ(walk.next_point(), (Point{1, 3}));
}

}  // namespace
