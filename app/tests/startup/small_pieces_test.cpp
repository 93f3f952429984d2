/*
 * Checks two small functions: the score of an embedded object from its optional name and
 * breadcrumb matches, and the mapping of custom action codes, where an unknown code ends the
 * process.
 */
#include <gtest/gtest.h>

#include <limits>

#include "search/notebook_embedding/embedded_fuzzy_match.h"
#include "util/bindings/custom_action.h"

namespace kivo {
namespace {

TEST(EmbeddedFuzzyMatch, NameBreadcrumbOrTheirIntegerAverage) {
  using search::FuzzyMatchEmbeddedObjectResult;
  using search::FuzzyMatchResult;
  struct Case {
    std::optional<std::int64_t> name, breadcrumb;
    double expected;
  } cases[] = {
      {10, std::nullopt, 10.0},
      {std::nullopt, 7, 7.0},
      {10, 7, 8.0},   // 17 / 2 in integers, not 8.5
      {-3, -4, -3.0}, // -7 / 2 truncates toward zero
      {std::nullopt, std::nullopt, std::numeric_limits<double>::lowest()},
  };
  for (const auto& c : cases) {
    // A fresh result for each case leaves the absent matches unset. With neither set, the score is
    // the lowest double, below any integer score.
    FuzzyMatchEmbeddedObjectResult result;
    if (c.name) result.name_match_result = FuzzyMatchResult{*c.name, {}};
    if (c.breadcrumb) result.breadcrumb_match_result = FuzzyMatchResult{*c.breadcrumb, {}};
    EXPECT_EQ(search::embedded_fuzzy_match::score(result), c.expected);
  }
}

TEST(CustomActionTable, EveryCodeStandsForItselfAndOthersStop) {
  using util::bindings::CustomAction;
  for (std::uint64_t code : {0u, 16u, 71u, 91u}) {
    EXPECT_EQ(static_cast<std::uint64_t>(util::bindings::custom_action_kind(static_cast<CustomAction>(code))), code);
  }
  EXPECT_EQ(util::bindings::custom_action_kind(CustomAction::Copy), CustomAction::Copy);
  // 92 is one past the highest code tried above. EXPECT_DEATH runs the call in a child process, so
  // the test run itself goes on.
  EXPECT_DEATH(util::bindings::custom_action_kind(static_cast<CustomAction>(92)), "All custom actions are handled.");
}

}  // namespace
}  // namespace kivo
