// The search mixer's reactions: a changed data source is queried again, a session's history
// announced by History becomes a history source, and a finished asynchronous query is reported to
// telemetry and handed to the mixer.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "log.h"
#include "search/mixer.h"
#include "terminal/history.h"

namespace kivo::search {

// Any event of a source that is itself a model: query it again with the current query.
template <class Mixer>
void on_source_changed(Mixer& mixer, SourceId source) {
  mixer.query_source(source, true);
}

// History announced for `event_session`: a mixer that offers `subscribed`'s history registers
// it (oldest first, possibly empty) as a new history source and notifies its observers.
template <class Mixer, class Item>
void on_history_event(Mixer& mixer, terminal::model::session::SessionId subscribed,
                      terminal::model::session::SessionId event_session, const terminal::history::History& history,
                      const std::function<Item(const terminal::history::HistoryEntry&)>& to_item,
                      const std::function<typename Mixer::Source(std::vector<Item>)>& make_source) {
  if (event_session != subscribed) return;
  std::vector<Item> items;
  if (auto entries = history.commands_for_session(subscribed)) {
    for (const terminal::history::HistoryEntry* entry : *entries) items.push_back(to_item(*entry));
  }
  mixer.register_source(make_source(std::move(items)), {FilterKind::History});
  mixer.notify();
}

inline constexpr std::string_view query_completed_event = "Command Search Async Query Completed";

struct QueryTelemetry {
  std::function<bool(std::string_view event)> enabled;
  std::function<std::optional<std::string>()> user_id;
  std::function<std::string()> anonymous_id;
  // Hands the event to the submission task on the background executor; does not wait.
  std::function<void(std::string_view event, nlohmann::json properties, std::optional<std::string> user_id,
                     std::string anonymous_id, std::chrono::system_clock::time_point at)>
      submit;
};

// `error_telemetry` gives an error's telemetry form; `finished` is the mixer's handling of a
// finished query of `source`; `returned` is the callable that came back with the outcome.
template <class Item, class Error>
void on_query_completed(QueryOutcome<Item, Error> outcome, SourceId source, const FilterSet& filters,
                        const QueryTelemetry& telemetry,
                        const std::function<nlohmann::json(const Error&)>& error_telemetry,
                        const std::function<void(SourceId, std::variant<Error, std::vector<Item>>)>& finished,
                        std::function<void()> returned) {
  if (std::holds_alternative<query_outcome::Dropped>(outcome)) {
    log::get("kivoui::core::model::context")->error("sender unexpectedly dropped before receiver");
    return;
  }
  if (std::holds_alternative<query_outcome::Aborted>(outcome)) return;
  nlohmann::json properties = nlohmann::json::object();
  properties["filter"] = nlohmann::json::array();
  for (FilterKind kind : filters) properties["filter"].push_back(static_cast<int>(kind));
  if (const Error* error = std::get_if<Error>(&outcome)) properties["error"] = error_telemetry(*error);
  if (telemetry.enabled && telemetry.enabled(query_completed_event) && telemetry.submit) {
    telemetry.submit(query_completed_event, std::move(properties), telemetry.user_id ? telemetry.user_id() : std::nullopt,
                     telemetry.anonymous_id ? telemetry.anonymous_id() : std::string(),
                     std::chrono::system_clock::now());
  }
  if (Error* error = std::get_if<Error>(&outcome)) {
    finished(source, std::move(*error));
  } else {
    finished(source, std::move(std::get<std::vector<Item>>(outcome)));
  }
  if (returned) std::exchange(returned, nullptr)();
}

}  // namespace kivo::search
