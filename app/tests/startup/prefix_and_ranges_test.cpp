/*
 * Checks two helpers, the longest prefix shared by eligible candidates and the merging of ranges,
 * each with a table of cases that one loop compares with the expected results.
 */
#include <gtest/gtest.h>

#include "prefix/longest_common_prefix.h"
#include "util/merge_ranges.h"

namespace kivo {
namespace {

// Half a character does not count as shared: é is c3 a9 and è is c3 a8, so their common byte c3
// gives nullopt. Sharing nothing is nullopt too, not an empty string.
TEST(LongestCommonPrefix, SharesWholeCodePointsOfEligibleCandidatesOnly) {
  using prefix::Candidate;
  struct Case {
    std::vector<Candidate> candidates;
    std::optional<std::string_view> expected;
  } cases[] = {
      {{}, std::nullopt},
      {{{"git", false}}, std::nullopt},
      {{{"github", true}}, "github"},
      {{{"", true}}, std::nullopt},
      {{{"git", true}, {"zzz", false}, {"gist", true}, {"github", true}}, "gi"},
      {{{"git", true}, {"", true}}, std::nullopt},
      {{{"\xc3\xa9t\xc3\xa9", true}, {"\xc3\xa8te", true}}, std::nullopt},  // é against è: first bytes agree
      {{{"Git", true}, {"git", true}}, std::nullopt},
      {{{"caf\xc3\xa9s", true}, {"caf\xc3\xa9", true}}, "caf\xc3\xa9"},
  };
  for (const auto& c : cases) EXPECT_EQ(prefix::longest_common_prefix(c.candidates), c.expected);
}

// Ranges merge in the order given, without sorting first: {5, 6} followed by {0, 1} becomes {0,
// 6}.
TEST(MergeOverlappingRanges, NeighboursThatTouchOrOverlapMerge) {
  using R = std::vector<util::Range>;
  struct Case {
    R in, out;
  } cases[] = {
      {{}, {}},
      {{{3, 4}}, {{3, 4}}},
      {{{0, 5}, {5, 8}}, {{0, 8}}},
      {{{0, 2}, {3, 4}}, {{0, 2}, {3, 4}}},
      {{{0, 10}, {2, 3}, {4, 12}}, {{0, 12}}},
      {{{0, 2}, {1, 4}, {3, 6}}, {{0, 6}}},
      {{{5, 6}, {0, 1}}, {{0, 6}}},
      {{{0, 1}, {3, 4}, {4, 9}, {20, 21}}, {{0, 1}, {3, 9}, {20, 21}}},
  };
  for (const auto& c : cases) EXPECT_EQ(util::merge_overlapping_ranges(c.in), c.out);
}

}  // namespace
}  // namespace kivo
