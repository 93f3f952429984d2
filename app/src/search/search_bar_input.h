// How the search bar reads its query editor: Tab completes a filter keyword, Backspace in an
// empty query drops the filter, Enter accepts the selected result (or the zero state).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "search/mixer.h"

namespace kivo::search {

// Tab: the filter to activate (and the query to clear), or nothing. Only with no filter active
// and a non-empty query; the first offered filter whose keyword begins with the typed text wins,
// so a later keyword that also matches cannot take its place.
std::optional<FilterKind> tab_filter(std::string_view typed, std::uint8_t active_filter,
                                     std::span<const FilterKind> offered);

struct AcceptState {
  bool mixer_reports_filters = false;  // the mixer's optional filter set is present: no accept
  bool zero_state = false;
  bool accept_anyway = false;
  std::optional<std::size_t> selected;
  std::size_t result_count = 0;
};

struct AcceptResult {
  std::size_t index;
  bool command;  // command-Enter: the result's command action, else its plain action
};
struct AcceptZeroState {
  bool command;
};
struct AcceptNothing {};

using AcceptOutcome = std::variant<AcceptNothing, AcceptResult, AcceptZeroState>;
AcceptOutcome accept(const AcceptState& state, bool command_enter);

}  // namespace kivo::search
