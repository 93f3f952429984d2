// Filter kinds, source ids and query outcomes of the search result mixer (search/search_mixer.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string_view>
#include <variant>
#include <vector>

namespace kivo::search {

enum class FilterKind : std::uint8_t {
  History = 0,
  Workflows = 1,
  Prompts = 2,
  Notebooks = 3,
  AiCommandSuggestions = 4,
  Actions = 5,
  Sessions = 6,
  LaunchConfigurations = 7,
  KivoDrive = 8,
  EnvironmentVariables = 9,
  AgentModeHistory = 10,
};

// The filter's name in the search views ("Selected " + name for screen readers).
std::string_view filter_name(FilterKind kind);

using FilterSet = std::set<FilterKind>;
using SourceId = std::uint64_t;

// Ids of registered sources, from one process-wide counter.
inline SourceId next_source_id() {
  static std::atomic<SourceId> next{0};
  return next.fetch_add(1) + 1;
}

namespace query_outcome {
struct Dropped {};
struct Aborted {};
}  // namespace query_outcome

// How a query task ended: dropped (it ended without sending anything), aborted, the source's
// error, or its results.
template <class Item, class Error>
using QueryOutcome = std::variant<query_outcome::Dropped, query_outcome::Aborted, Error, std::vector<Item>>;

}  // namespace kivo::search
