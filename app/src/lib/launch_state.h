// What the run sequence hands to the platform application: the lifecycle callbacks, and the
// launch state that the launch callback consumes once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_services/crash_recovery.h"
#include "core/app_context.h"
#include "lib/args.h"
#include "lib/interval_timer.h"
#include "user_preferences/user_preferences.h"

namespace kivo {

struct LaunchState {
  Args args;
  interval_timer::IntervalTimer interval_timer;
  std::optional<crash_recovery::CrashRecoveryState> crash_recovery;
  std::unique_ptr<kivo_core::user_preferences::UserPreferences> user_preferences;
};

// The application-level events of the platform application, in the slot order of the platform
// layer. The two request slots answer true when they took the request over (ended the
// application themselves or showed a warning); false lets the platform go ahead at once.
struct AppCallbacks {
  using Cx = kivoui::core::AppContext;
  std::function<void(Cx&)> focused;
  std::function<void(Cx&, std::optional<std::string> data)> notification_clicked;
  std::function<void(Cx&)> focus_lost;
  std::function<void(Cx&)> will_terminate;
  std::function<bool(Cx&)> quit_requested;
  std::function<bool(Cx&, kivoui::WindowId)> close_window_requested;
  std::function<void(Cx&)> quit_warning_disabled;
  std::function<void(Cx&, bool connected)> connectivity_changed;
  std::function<void(Cx&)> active_window_changed;
  std::function<void(Cx&)> new_window_requested;
  std::function<void(Cx&)> window_moved;
  std::function<void(Cx&)> window_resized;
  std::function<void(Cx&, std::optional<kivoui::core::ClosedWindow>)> window_closed;
  std::function<void(Cx&)> screens_changed;
  std::function<void(Cx&, const std::vector<std::string>& urls)> urls_received;
  std::function<void(Cx&)> system_theme_changed;
  std::function<void(Cx&)> about_to_sleep;
  std::function<void(Cx&)> resumed;
};

}  // namespace kivo
