// The application's life-cycle callbacks and the notifications the event loop raises with them.
//
// Each notification logs where stated, records what it must in the `WindowManager` (its own
// update), then runs the application's callback inside one update of the application. An absent
// callback is skipped; the log and the window-manager record still happen. UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/app.h"
#include "core/ids.h"

namespace kivoui::windowing::native {

struct AppCallbacks {
  std::shared_ptr<core::App> app;
  std::function<void(core::AppContext&)> did_become_active;
  std::function<void(core::AppContext&)> did_resign_active;
  std::function<void(core::AppContext&)> will_terminate;
  // True keeps the application running.
  std::function<bool(core::AppContext&)> terminate_requested;
  // True keeps the window open.
  std::function<bool(core::AppContext&, WindowId)> window_close_requested;
  std::function<void(core::AppContext&, bool reachable)> internet_reachability_changed;
  std::function<void(core::AppContext&)> active_window_changed;
  std::function<void(core::AppContext&)> window_moved;
  std::function<void(core::AppContext&)> window_resized;
  // The closing window's saved state, as the framework's closing path builds it.
  std::function<void(std::optional<core::ClosedWindow>, core::AppContext&)> window_will_close;
  std::function<void(core::AppContext&)> system_theme_changed;
  std::function<void(core::AppContext&)> resumed_from_sleep;
  std::function<void(core::AppContext&)> about_to_sleep;
};

// Run once, at the loop's first start.
using LaunchCallback = std::function<void(core::AppContext&)>;

class Lifecycle {
 public:
  explicit Lifecycle(AppCallbacks callbacks);

  void run_launch_callback(LaunchCallback launch);
  void notify_did_become_active();
  void notify_did_resign_active();
  void notify_will_terminate();
  bool ask_terminate_requested();
  bool ask_window_close_requested(WindowId window);
  void notify_internet_reachability(bool reachable);
  void notify_active_window_changed(std::optional<WindowId> window);
  void notify_window_moved();
  void notify_window_resized();
  void notify_system_theme_changed();
  void notify_resumed_from_sleep();
  void notify_about_to_sleep();

  core::App& app() const { return *callbacks_.app; }

 private:
  template <class F, class... Args>
  auto call(const F& callback, Args&&... args);

  AppCallbacks callbacks_;
};

}  // namespace kivoui::windowing::native
