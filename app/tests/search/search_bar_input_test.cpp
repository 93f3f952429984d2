/*
 * Checks the decisions behind the search bar's keys as plain functions of their input, with no
 * view or app involved. `tab_filter` turns typed text into a filter, `accept` turns the state of
 * the results into an outcome, and `search_filter_keyword` maps a numeric code to its keyword
 * record.
 */
#include "search/search_bar_input.h"

#include <gtest/gtest.h>

#include <array>

#include "search/filter_keywords.h"
#include "search/search_model.h"

namespace kivo::search {
namespace {

TEST(SearchBarInput, TabTakesTheFirstOfferedFilterWhoseKeywordBeginsWithTheText) {
  const std::array offered = {FilterKind::Workflows, FilterKind::History, FilterKind::AiCommandSuggestions,
                              FilterKind::AgentModeHistory, FilterKind::Actions};
  EXPECT_EQ(tab_filter("hi", kNoActiveFilter, offered), FilterKind::History);
  EXPECT_EQ(tab_filter("#", kNoActiveFilter, offered), FilterKind::AiCommandSuggestions);
  // "a" begins both "ai_history:" and "actions:": the first offered one stays.
  EXPECT_EQ(tab_filter("a", kNoActiveFilter, offered), FilterKind::AgentModeHistory);
  EXPECT_EQ(tab_filter("history:", kNoActiveFilter, offered), FilterKind::History);
  EXPECT_EQ(tab_filter("history: x", kNoActiveFilter, offered), std::nullopt);
  EXPECT_EQ(tab_filter("Hi", kNoActiveFilter, offered), std::nullopt);
  EXPECT_EQ(tab_filter("", kNoActiveFilter, offered), std::nullopt);
  // A filter is already active here, so text that matched above gives nothing.
  EXPECT_EQ(tab_filter("hi", 1, offered), std::nullopt);
  EXPECT_EQ(tab_filter("notebooks", kNoActiveFilter, offered), std::nullopt);  // not offered
}

TEST(SearchBarInput, AcceptNeedsASelectedResultOrTheZeroState) {
  // Empty for both other outcomes, so the tests below check those by type.
  const auto index_of = [](const AcceptOutcome& outcome) -> std::optional<std::size_t> {
    if (const auto* result = std::get_if<AcceptResult>(&outcome)) return result->index;
    return std::nullopt;
  };
  EXPECT_EQ(index_of(accept({false, false, false, 1, 3}, false)), 1u);
  EXPECT_TRUE(std::get<AcceptResult>(accept({false, false, false, 1, 3}, true)).command);
  EXPECT_TRUE(std::holds_alternative<AcceptNothing>(accept({true, false, false, 1, 3}, false)));
  EXPECT_TRUE(std::holds_alternative<AcceptNothing>(accept({false, false, false, std::nullopt, 3}, false)));
  // With three results the valid indexes are 0 to 2; a selection of 3 is past the end and accepts
  // nothing.
  EXPECT_TRUE(std::holds_alternative<AcceptNothing>(accept({false, false, false, 3, 3}, false)));
  // The second flag alone gives the zero state, even with index 0 selected. When the third is set
  // too, as on the next line, the selected result wins.
  EXPECT_TRUE(std::get<AcceptZeroState>(accept({false, true, false, 0, 3}, true)).command);
  EXPECT_EQ(index_of(accept({false, true, true, 0, 3}, false)), 0u);
}

TEST(SearchFilterKeyword, CodesReadTheirKeywordsAndUnknownCodesReadHistory) {
  EXPECT_EQ(search_filter_keyword(4).keyword, "#");
  EXPECT_EQ(search_filter_keyword(7).keyword, "launch_configs:");
  // Comparing addresses shows that an unknown code returns the history record itself, not a copy.
  EXPECT_EQ(&search_filter_keyword(11), &search_filter_keyword(0));
  EXPECT_EQ(&search_filter_keyword(255), &keyword(FilterKind::History));
}

}  // namespace
}  // namespace kivo::search
