// Whether the network counts as reachable. The flag is what the rest of the app reads as the
// network's state; a developer switch sets it by hand to try the offline paths. Kept in memory
// only. UI thread.
#pragma once

#include <string_view>

#include "core/app_context.h"

namespace kivo::workspace {

struct NetworkStatusChanged {
  bool offline = false;
};

class NetworkStatus {
 public:
  using Event = NetworkStatusChanged;
  using Context = kivoui::core::ModelContext<NetworkStatus>;

  // The singleton, registered on first use; online at first.
  static kivoui::core::ModelHandle<NetworkStatus> get(kivoui::core::AppContext& app);
  // Whether the app counts as online: true without the singleton.
  static bool online(const kivoui::core::AppContext& app);

  bool offline() const { return offline_; }
  // Emits the change, only when there is one.
  void set_offline(bool offline, Context& cx);
  // The developer switch: flips the flag, with a log record under `log_target`.
  static void toggle_simulated_offline(kivoui::core::AppContext& app, std::string_view log_target);

 private:
  bool offline_ = false;
};

}  // namespace kivo::workspace
