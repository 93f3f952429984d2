/*
 * Holds the words that restrict a search to one filter and matches typed text against them. Each
 * filter's record is built once by build_keyword and handed out by keyword, on which both matching
 * functions rely. They compare in opposite directions: filter_for_typed_text wants a whole keyword
 * at the start of the text, keyword_completion wants the text at the start of a keyword. In both,
 * the order of the offered filters settles ties.
 */
#include "search/filter_keywords.h"

#include <array>
#include <mutex>
#include <unordered_set>

#include "features/feature_flag.h"

namespace kivo::search {

namespace {

// Sizes the arrays in keyword and bounds the codes, so it must grow with FilterKind, whose values
// have to stay below it.
constexpr std::size_t filter_count = 11;

SearchFilterKeyword build_keyword(FilterKind filter) {
  switch (filter) {
    case FilterKind::History: return {{"h:"}, "history:"};
    case FilterKind::Workflows: return {{"w:"}, "workflows:"};
    case FilterKind::Prompts: return {{"p:"}, "prompts:"};
    case FilterKind::Notebooks: return {{"n:"}, "notebooks:"};
    case FilterKind::AiCommandSuggestions: return {{}, "#"};
    case FilterKind::Actions: return {{}, "actions:"};
    case FilterKind::Sessions: return {{}, "sessions:"};
    case FilterKind::LaunchConfigurations: return {{}, "launch_configs:"};
    case FilterKind::KivoDrive: return {{}, "drive:"};
    case FilterKind::EnvironmentVariables: return {{}, "env_vars:"};
    case FilterKind::AgentModeHistory: return {{}, "ai_history:"};
  }
  // A new filter needs a case above: an empty keyword begins every text, so filter_for_typed_text
  // would match it at once.
  return {};
}

bool begins_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

const SearchFilterKeyword& keyword(FilterKind filter) {
  static std::array<std::once_flag, filter_count> once;
  static std::array<SearchFilterKeyword, filter_count> records;
  const auto index = static_cast<std::size_t>(filter);
  // One flag per filter lets threads ask at the same time. The array never moves, so returned
  // references stay valid, and at() throws for an index past the end before records is touched.
  std::call_once(once.at(index), [&] { records[index] = build_keyword(filter); });
  return records[index];
}

const SearchFilterKeyword& search_filter_keyword(std::uint8_t code) {
  return keyword(code < filter_count ? static_cast<FilterKind>(code) : FilterKind::History);
}

std::string selected_filter_text(FilterKind filter) { return "Selected " + std::string(filter_name(filter)); }

// Some names differ from the enumerators, such as "AgentModeWorkflows" for Prompts, so neither can
// be derived from the other.
std::string_view filter_telemetry_name(FilterKind filter) {
  switch (filter) {
    case FilterKind::History: return "History";
    case FilterKind::Workflows: return "Workflows";
    case FilterKind::Prompts: return "AgentModeWorkflows";
    case FilterKind::Notebooks: return "Notebooks";
    case FilterKind::AiCommandSuggestions: return "NaturalLanguage";
    case FilterKind::Actions: return "Actions";
    case FilterKind::Sessions: return "Sessions";
    case FilterKind::LaunchConfigurations: return "LaunchConfigurations";
    case FilterKind::KivoDrive: return "Drive";
    case FilterKind::EnvironmentVariables: return "EnvironmentVariables";
    case FilterKind::AgentModeHistory: return "PromptHistory";
  }
  return "";
}

// "h: git" gives History through its alias, while "hist" gives none because no keyword is
// complete. An earlier filter's alias wins over a later filter's keyword.
std::optional<FilterKind> filter_for_typed_text(std::string_view typed, std::span<const FilterKind> offered) {
  for (const FilterKind filter : offered) {
    const SearchFilterKeyword& record = keyword(filter);
    if (begins_with(typed, record.keyword)) return filter;
    for (const std::string& alias : record.aliases) {
      if (begins_with(typed, alias)) return filter;
    }
  }
  return std::nullopt;
}

std::optional<KeywordCompletion> keyword_completion(std::string_view typed, std::span<const FilterKind> offered) {
  // Empty text begins every keyword and would complete to the first filter offered.
  if (typed.empty()) return std::nullopt;
  for (const FilterKind filter : offered) {
    const std::string& word = keyword(filter).keyword;
    // "hi" leaves "story: ", and a fully typed "history:" leaves just the space.
    if (begins_with(word, typed)) return KeywordCompletion{filter, word.substr(typed.size()) + " "};
  }
  return std::nullopt;
}

bool is_set_apart_palette_action(std::string_view action_name) {
  // Built at the first call, so the feature flag is read once and a later change of it has no
  // effect here.
  static const std::unordered_set<std::string> names = [] {
    return std::unordered_set<std::string>{
        kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::AgentMode) ? "input:toggle_input_type"
                                                               : "workspace:toggle_ai_assistant",
        "workspace:show_theme_chooser", "workspace:create_personal_workflow"};
  }();
  return names.contains(std::string(action_name));
}

}  // namespace kivo::search
