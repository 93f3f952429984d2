// The search result mixer: data sources registered under filter sets, the current query, and
// the results (or error) of each source for it. A synchronous source answers at once; an
// asynchronous one runs as an abortable background task, and a new query of a source aborts the
// one still running. UI thread only; the spawner delivers each outcome back on it.
#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "search/mixer.h"
#include "search/mixer_callbacks.h"

namespace kivo::search {

template <class Item, class Error>
struct DataSource {
  std::function<std::expected<std::vector<Item>, Error>(const std::string& query)> query;
  bool asynchronous = false;
};

// A source made of a fixed list: the items whose text contains the query, in the list's order.
template <class Item, class Error>
DataSource<Item, Error> list_source(std::vector<Item> items, std::function<std::string(const Item&)> text) {
  auto shared = std::make_shared<const std::vector<Item>>(std::move(items));
  return {[shared, text = std::move(text)](const std::string& query) -> std::expected<std::vector<Item>, Error> {
            std::vector<Item> out;
            for (const Item& item : *shared) {
              if (text(item).find(query) != std::string::npos) out.push_back(item);
            }
            return out;
          },
          false};
}

template <class Item, class Error>
class SearchMixer {
 public:
  using Source = DataSource<Item, Error>;
  using Outcome = QueryOutcome<Item, Error>;
  using Work = std::function<std::expected<std::vector<Item>, Error>()>;
  // Runs `work` off the UI thread and later calls `done` on the UI thread with its outcome;
  // returns the task's abort switch. After an abort, `done` is not called with results.
  using Spawner = std::function<std::function<void()>(Work work, std::function<void(Outcome)> done)>;

  struct Deps {
    Spawner spawn;
    std::function<void()> notify_observers;  // queued; flushed when the update ends
    QueryTelemetry telemetry;
    std::function<nlohmann::json(const Error&)> error_telemetry;
  };

  explicit SearchMixer(Deps deps) : deps_(std::move(deps)) {}
  ~SearchMixer() { reset(); }
  SearchMixer(const SearchMixer&) = delete;
  SearchMixer& operator=(const SearchMixer&) = delete;

  // Drops every source and every cached result; running queries are aborted.
  void reset() {
    for (auto& [id, source] : sources_) abort_running(source);
    sources_.clear();
  }

  SourceId register_source(Source source, FilterSet filters) {
    const SourceId id = next_source_id();
    Registered registered;
    registered.source = std::move(source);
    registered.filters = std::move(filters);
    sources_.emplace(id, std::move(registered));
    if (query_) query_source(id, true);
    return id;
  }

  void notify() {
    if (deps_.notify_observers) deps_.notify_observers();
  }

  // Queries every source with `query`.
  void set_query(std::string query) {
    query_ = std::move(query);
    for (auto& [id, source] : sources_) query_source(id, false);
  }

  // Queries one source again with the current query; without `force` a source that already
  // answered this query is left alone.
  void query_source(SourceId id, bool force) {
    auto it = sources_.find(id);
    if (!query_ || it == sources_.end()) return;
    Registered& source = it->second;
    if (!force && source.answered_query == query_) return;
    abort_running(source);
    source.answered_query = query_;
    if (!source.source.asynchronous) {
      finish_query(id, into_outcome(source.source.query(*query_)));
      return;
    }
    const auto generation = ++source.generation;
    Work work = [query = source.source.query, text = *query_] { return query(text); };
    // The callable handed to the query and called once its outcome was handled: the task no
    // longer runs.
    auto returned = [this, id, generation] {
      if (auto found = sources_.find(id); found != sources_.end() && found->second.generation == generation) {
        found->second.abort = nullptr;
      }
    };
    source.abort = deps_.spawn(std::move(work), [this, id, filters = source.filters, returned](Outcome outcome) {
      on_query_completed<Item, Error>(
          std::move(outcome), id, filters, deps_.telemetry, deps_.error_telemetry,
          [this](SourceId finished, std::variant<Error, std::vector<Item>> result) {
            finish_query(finished, std::move(result));
          },
          returned);
    });
  }

  // A finished query of source `id`: its results (or error) replace the ones it had.
  void finish_query(SourceId id, std::variant<Error, std::vector<Item>> outcome) {
    if (auto it = sources_.find(id); it != sources_.end()) it->second.outcome = std::move(outcome);
  }

  // The sources whose results appear under `kind`, in registration order.
  std::vector<SourceId> sources_under(FilterKind kind) const {
    std::vector<SourceId> out;
    for (const auto& [id, source] : sources_) {
      if (source.filters.contains(kind)) out.push_back(id);
    }
    return out;
  }
  // Every source's results under `kind`, in registration order.
  std::vector<Item> results_under(FilterKind kind) const {
    std::vector<Item> out;
    for (SourceId id : sources_under(kind)) {
      if (const auto* items = results(id)) out.insert(out.end(), items->begin(), items->end());
    }
    return out;
  }
  const std::vector<Item>* results(SourceId id) const {
    auto it = sources_.find(id);
    if (it == sources_.end() || !it->second.outcome) return nullptr;
    return std::get_if<std::vector<Item>>(&*it->second.outcome);
  }
  const Error* error(SourceId id) const {
    auto it = sources_.find(id);
    if (it == sources_.end() || !it->second.outcome) return nullptr;
    return std::get_if<Error>(&*it->second.outcome);
  }
  bool is_running(SourceId id) const {
    auto it = sources_.find(id);
    return it != sources_.end() && it->second.abort != nullptr;
  }
  std::size_t source_count() const { return sources_.size(); }

 private:
  struct Registered {
    Source source;
    FilterSet filters;
    std::optional<std::variant<Error, std::vector<Item>>> outcome;
    std::optional<std::string> answered_query;
    std::function<void()> abort;
    std::uint64_t generation = 0;
  };

  static std::variant<Error, std::vector<Item>> into_outcome(std::expected<std::vector<Item>, Error> result) {
    if (result) return std::move(*result);
    return std::move(result.error());
  }
  static void abort_running(Registered& source) {
    if (source.abort) std::exchange(source.abort, nullptr)();
  }

  Deps deps_;
  std::map<SourceId, Registered> sources_;  // ids grow, so the map keeps registration order
  std::optional<std::string> query_;
};

}  // namespace kivo::search
