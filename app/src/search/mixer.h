// What the palette and history-search steps need of the search result mixer: sources registered
// under filter sets, a reset, and a notification of the mixer's observers.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string_view>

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

template <class Source>
class Mixer {
 public:
  virtual ~Mixer() = default;
  // Drops every source and every cached result.
  virtual void reset() = 0;
  virtual SourceId register_source(Source source, FilterSet filters) = 0;
  // Queues a notification of the observers (flushed when the update ends).
  virtual void notify() = 0;
  // Queries one source again with the current query; `force` even when the query is unchanged.
  virtual void query_source(SourceId source, bool force) = 0;
};

// Any event of a source that is itself a model: query it again with the current query.
template <class Source>
void on_source_changed(Mixer<Source>& mixer, SourceId source) {
  mixer.query_source(source, true);
}

}  // namespace kivo::search
