/*
 * Keeps one app-wide reachability flag in a singleton model and announces its changes. `get`
 * registers the model on first use, while `online` only reads and also answers before that.
 * `toggle_simulated_offline` flips the flag through `set_offline`, which stores the value before
 * it emits and notifies.
 */
#include "workspace/network_status.h"

#include "core/app_context_impl.h"
#include "log.h"

namespace kivo::workspace {

kivoui::core::ModelHandle<NetworkStatus> NetworkStatus::get(kivoui::core::AppContext& app) {
  if (app.has_singleton_model<NetworkStatus>()) return app.get_singleton_model<NetworkStatus>();
  return app.add_singleton_model<NetworkStatus>([](Context&) { return NetworkStatus{}; });
}

bool NetworkStatus::online(const kivoui::core::AppContext& app) {
  // A const app cannot register the model, so a missing one counts as online, matching the flag's
  // initial false.
  return !app.has_singleton_model<NetworkStatus>() || !app.read_model(app.get_singleton_model<NetworkStatus>()).offline();
}

void NetworkStatus::set_offline(bool offline, Context& cx) {
  if (offline == offline_) return;
  offline_ = offline;
  cx.emit(NetworkStatusChanged{offline_});
  cx.notify();
}

void NetworkStatus::toggle_simulated_offline(kivoui::core::AppContext& app, std::string_view log_target) {
  app.update_model(get(app), [&](NetworkStatus& status, Context& cx) {
    const bool was_offline = status.offline();
    kivo::log::get(std::string(log_target))
        ->info(was_offline ? "Manually toggled network status to be reachable"
                           : "Manually toggled network status to be not reachable");
    status.set_offline(!was_offline, cx);
  });
}

}  // namespace kivo::workspace
