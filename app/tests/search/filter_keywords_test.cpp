/*
 * Checks how typed text is matched to a search filter, how a partial keyword is completed, and how
 * the keyword records behind both are shared. Matching and completion take the list of offered
 * filters as an argument, so the same text can give different answers for different lists. The
 * last test covers the set of palette actions that stand apart, which depends on a feature flag at
 * the time it is built.
 */
#include "search/filter_keywords.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "features/feature_flag.h"

namespace kivo::search {
namespace {

constexpr std::array all_filters = {
    FilterKind::History,      FilterKind::Workflows,         FilterKind::Prompts,
    FilterKind::Notebooks,    FilterKind::AiCommandSuggestions, FilterKind::Actions,
    FilterKind::Sessions,     FilterKind::LaunchConfigurations, FilterKind::KivoDrive,
    FilterKind::EnvironmentVariables, FilterKind::AgentModeHistory};

TEST(SearchFilterKeywords, TypedKeywordsAndAliasesSelectTheirFilterCaseSensitively) {
  struct Case {
    std::string_view typed;
    std::optional<FilterKind> selected;
  };
  // Text selects a filter when it starts with a whole keyword or alias: `history: git` matches
  // with text after the colon, while `histor` falls short of it. `ai_history:` does not select
  // history, because the match has to be at the start.
  const Case cases[] = {
      {"h:", FilterKind::History},
      {"history:", FilterKind::History},
      {"history: git", FilterKind::History},
      {"H:", std::nullopt},
      {"HISTORY:", std::nullopt},
      {"#", FilterKind::AiCommandSuggestions},
      {"# list files", FilterKind::AiCommandSuggestions},
      {"p:", FilterKind::Prompts},
      {"ai_history:", FilterKind::AgentModeHistory},
      {"histor", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(filter_for_typed_text(c.typed, all_filters), c.selected) << c.typed;
  }
  // Only offered filters are selected.
  const std::array offered = {FilterKind::Actions};
  EXPECT_EQ(filter_for_typed_text("h:", offered), std::nullopt);
}

TEST(SearchFilterKeywords, CompletionOffersTheRestOfTheFirstMatchingKeywordAndASpace) {
  auto launch = keyword_completion("la", all_filters);
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->filter, FilterKind::LaunchConfigurations);
  // `la` and this rest make `launch_configs: `, so the user can type the query straight after
  // accepting.
  EXPECT_EQ(launch->rest, "unch_configs: ");

  // Both `actions:` and `ai_history:` begin with `a`; the order of the offered list decides.
  const std::array actions_first = {FilterKind::Actions, FilterKind::AgentModeHistory};
  auto a = keyword_completion("a", actions_first);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->filter, FilterKind::Actions);
  EXPECT_EQ(a->rest, "ctions: ");

  EXPECT_FALSE(keyword_completion("", all_filters));
  EXPECT_FALSE(keyword_completion("w:", all_filters)) << "aliases are not completed";
  EXPECT_FALSE(keyword_completion("history:x", all_filters));
  // A keyword typed in full still completes, with only the space left to add.
  auto whole = keyword_completion("drive:", all_filters);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->rest, " ");
}

TEST(SearchFilterKeywords, RecordsAreBuiltOnceAndSharedAcrossThreads) {
  // Sized before the threads start, so each one writes a slot of its own and no lock is needed.
  // The slots are read only after the joins.
  std::vector<const SearchFilterKeyword*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &keyword(FilterKind::Workflows); });
  }
  for (auto& t : threads) t.join();
  for (const auto* record : seen) EXPECT_EQ(record, seen[0]);
  EXPECT_EQ(seen[0]->keyword, "workflows:");
  EXPECT_EQ(seen[0]->aliases, std::vector<std::string>{"w:"});
  EXPECT_TRUE(keyword(FilterKind::KivoDrive).aliases.empty());
  EXPECT_EQ(selected_filter_text(FilterKind::KivoDrive), "Selected Kivo Drive");
  // Telemetry names are separate from the typed keywords: `p:` selects the filter reported here as
  // `AgentModeWorkflows`.
  EXPECT_EQ(filter_telemetry_name(FilterKind::Prompts), "AgentModeWorkflows");
  EXPECT_EQ(filter_telemetry_name(FilterKind::AgentModeHistory), "PromptHistory");
}

// The set is built on first use; this is its only user in the binary, so the override holds.
TEST(PaletteSetApartActions, WithAgentModeOffTheAssistantToggleStandsApart) {
  namespace features = kivo_core::features;
  features::set_override(features::FeatureFlag::AgentMode, features::Override::forced_off);
  EXPECT_TRUE(is_set_apart_palette_action("workspace:toggle_ai_assistant"));
  EXPECT_FALSE(is_set_apart_palette_action("input:toggle_input_type"));
  EXPECT_TRUE(is_set_apart_palette_action("workspace:show_theme_chooser"));
  EXPECT_TRUE(is_set_apart_palette_action("workspace:create_personal_workflow"));
  // Names must match whole and in case: neither a capital letter nor a mere prefix of a listed
  // action is accepted.
  EXPECT_FALSE(is_set_apart_palette_action("Workspace:show_theme_chooser"));
  EXPECT_FALSE(is_set_apart_palette_action("workspace:show_theme"));
  // Puts the flag back for the other tests in the binary; the set already built does not change
  // with it.
  features::set_override(features::FeatureFlag::AgentMode, features::Override::none);
}

}  // namespace
}  // namespace kivo::search
