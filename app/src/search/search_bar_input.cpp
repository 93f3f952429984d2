/*
 * Decides what Tab and Enter mean from the values passed in, and leaves acting on the answer to
 * the caller.
 */
#include "search/search_bar_input.h"

#include "search/filter_keywords.h"
#include "search/search_model.h"

namespace kivo::search {

std::optional<FilterKind> tab_filter(std::string_view typed, std::uint8_t active_filter,
                                     std::span<const FilterKind> offered) {
  if (active_filter != kNoActiveFilter || typed.empty()) return std::nullopt;
  if (auto completion = keyword_completion(typed, offered)) return completion->filter;
  return std::nullopt;
}

AcceptOutcome accept(const AcceptState& state, bool command_enter) {
  if (state.mixer_reports_filters) return AcceptNothing{};
  if (!state.zero_state || state.accept_anyway) {
    // The bounds check rejects an index past the results: selected 3 with result_count 3 accepts
    // nothing, and so does having no selection.
    if (state.selected && *state.selected < state.result_count) return AcceptResult{*state.selected, command_enter};
    return AcceptNothing{};
  }
  return AcceptZeroState{command_enter};
}

}  // namespace kivo::search
