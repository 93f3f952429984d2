// A search view's own state: its result list and active filter, and the query it hands to its
// mixer. The view changes it only through these entries, each one model update that notifies
// the view's observers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_context.h"
#include "search/mixer.h"

namespace kivo::search {

// `active_filter` when no filter is active.
inline constexpr std::uint8_t kNoActiveFilter = 11;

template <class Result>
struct SearchModel {
  std::optional<std::vector<Result>> results;  // absent until the first refresh
  bool filter_flag = false;
  std::uint8_t active_filter = kNoActiveFilter;
};

// The query text without leading and trailing Unicode white space.
std::string trim_query(std::string_view text);

// The filters a query runs with: none while no filter is active, else the active one.
FilterSet active_filter_set(std::uint8_t active_filter);

struct MixerQuery {
  std::string text;
  FilterSet filters;
};
// What running the typed query hands to the mixer.
MixerQuery mixer_query(std::string_view typed, std::uint8_t active_filter);

// The model's notification, queued out of line (GCC 12 warns falsely on the inlined effect).
void notify_search_model(kivoui::core::AppContext& app, kivoui::EntityId model);

template <class Result>
void set_search_filter(kivoui::core::AppContext& app, const kivoui::core::ModelHandle<SearchModel<Result>>& model,
                       bool filter_flag, std::uint8_t filter) {
  app.update_model(model, [&](SearchModel<Result>& m, kivoui::core::ModelContext<SearchModel<Result>>& cx) {
    m.filter_flag = filter_flag;
    m.active_filter = filter;
    notify_search_model(cx.app, model.id());
  });
}

template <class Result>
void refresh_search_results(kivoui::core::AppContext& app, const kivoui::core::ModelHandle<SearchModel<Result>>& model,
                            std::vector<Result> results) {
  app.update_model(model, [&](SearchModel<Result>& m, kivoui::core::ModelContext<SearchModel<Result>>& cx) {
    m.results = std::move(results);
    notify_search_model(cx.app, model.id());
  });
}

}  // namespace kivo::search
