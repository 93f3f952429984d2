#include "lib/lifecycle.h"

#include <algorithm>

#include "app_services/crash_recovery.h"
#include "app_services/crash_reporting.h"
#include "app_services/uri/uri.h"
#include "core/app_context_impl.h"
#include "log.h"
#include "platform/window_manager.h"
#include "pane_group/pane_group.h"
#include "quit_warning/quit_warning.h"
#include "root_view/root_view.h"
#include "settings/general_settings.h"
#include "settings/keys_settings.h"
#include "workspace/global_actions.h"
#include "workspace/network_status.h"
#include "workspace/workspace.h"

namespace kivo::lifecycle {
namespace {

using kivoui::AnyBox;
using kivoui::core::AppContext;

void save_app(AppContext& app) { app.dispatch_global_action("workspace:save_app", AnyBox{}); }

// Set once the user confirmed the quit warning: the platform's terminate request that follows
// must not ask again.
bool quit_confirmed = false;
// Set once a quit goes ahead: the windows are saved as they stand, and closing them one by one
// afterwards must not save the fewer that remain over that.
bool quitting = false;

// The quit goes ahead: every window is saved before the first of them closes.
bool quit_proceeds(AppContext& app) {
  // Written at once, not after the saves' half-second wait, which the closing windows would outlast.
  if (!quitting) workspace::save_app_state_now(app, true);
  quitting = true;
  return false;
}

std::optional<kivoui::core::ViewHandle<workspace::Workspace>> workspace_of(const AppContext& app, kivoui::WindowId window) {
  auto root = app.root_view_id(window);
  if (!root) return std::nullopt;
  auto handle = app.view_handle<root_view::RootView>(window, *root);
  if (!handle) return std::nullopt;
  return app.read_view(*handle).workspace();
}

bool warnings_wanted(const AppContext& app) {
  using namespace terminal::general_settings;
  return app.read_model(app.get_singleton_model<GeneralSettings>()).get<ShowWarningBeforeQuitting>();
}

// Shows `warning` over the workspace of `window`; false when that window has none.
bool show_warning(AppContext& app, kivoui::WindowId window, quit_warning::QuitWarning warning) {
  auto workspace = workspace_of(app, window);
  if (!workspace) return false;
  app.update_view(*workspace, [&](workspace::Workspace& w, kivoui::core::ViewContext& cx) {
    w.show_close_warning_dialog(std::move(warning), cx);
  });
  return true;
}

}  // namespace

quit_warning::QuitWarningSummary summarize(const AppContext& app, const std::vector<kivoui::WindowId>& windows,
                                           quit_warning::QuitWarningScope scope) {
  quit_warning::QuitWarningSummary summary;
  summary.scope = scope;
  for (auto window : windows) {
    auto workspace = workspace_of(app, window);
    if (!workspace) continue;
    const auto in_window = app.read_view(*workspace).running_summary(app, scope);
    summary.running_processes += in_window.running_processes;
    summary.tabs += in_window.tabs;
    summary.windows += in_window.windows;
    summary.shared_sessions += in_window.shared_sessions;
  }
  return summary;
}

void on_urls_received(AppContext& app, const std::vector<std::string>& urls) {
  for (const auto& text : urls) {
    auto url = Url::parse(text);
    if (!url) {
      kivo::log::get("kivo")->warn("Unable to parse received url: not an absolute URL");
      continue;
    }
    uri::handle_incoming_url(std::move(*url), app);
  }
}

void on_will_terminate(AppContext& app) {
  kivo::log::get("kivo::app_services")->info("Tearing down app services...");
  app.update_model(app.get_singleton_model<crash_recovery::CrashRecovery>(),
                   [](crash_recovery::CrashRecovery& recovery, auto&) { recovery.terminate(); });
  crash_reporting::uninit();
}

bool on_quit_requested(AppContext& app, bool integration) {
  if (quit_confirmed || integration) return quit_proceeds(app);
  auto windows = app.window_ids();
  auto summary = summarize(app, windows, quit_warning::QuitWarningScope::App);
  if (windows.empty() || !quit_warning::should_warn(summary, warnings_wanted(app))) return quit_proceeds(app);
  quit_warning::QuitWarning warning;
  warning.summary = summary;
  warning.on_confirm = [](AppContext& cx) {
    quit_confirmed = true;
    cx.platform().quit();
  };
  kivo::log::get("kivo")->info("Displaying quit warning");
  return show_warning(app, windows.front(), std::move(warning));
}

bool on_close_window_requested(AppContext& app, kivoui::WindowId window, bool integration) {
  if (app.window_ids().size() == 1) {
    kivo::log::get("kivo")->info("No windows left, terminating app");
    // Quitting asks about what still runs.
    app.platform().quit();
    return true;
  }
  if (integration) return false;
  auto summary = summarize(app, {window}, quit_warning::QuitWarningScope::Window);
  if (!quit_warning::should_warn(summary, warnings_wanted(app))) return false;
  quit_warning::QuitWarning warning;
  warning.summary = summary;
  // Only the id is kept: a window gone before the answer makes confirming do nothing.
  warning.on_confirm = [window](AppContext& cx) {
    auto windows = cx.window_ids();
    if (std::find(windows.begin(), windows.end(), window) == windows.end()) return;
    if (windows.size() == 1) {
      quit_confirmed = true;
      cx.platform().quit();
      return;
    }
    // Not from inside the dialog's answer, which runs in a view of that window.
    cx.foreground().post([weak = cx.weak_self(), window] {
      if (auto cell = weak.lock()) cell->borrow_mut()->close_window(window);
    });
  };
  kivo::log::get("kivo")->info("Displaying close-window warning");
  return show_warning(app, window, std::move(warning));
}

AppCallbacks make_callbacks(bool integration) {
  AppCallbacks callbacks;
  callbacks.will_terminate = on_will_terminate;
  callbacks.quit_requested = [integration](AppContext& app) { return on_quit_requested(app, integration); };
  callbacks.close_window_requested = [integration](AppContext& app, kivoui::WindowId window) {
    return on_close_window_requested(app, window, integration);
  };
  callbacks.focus_lost = [](AppContext& app) {
    // Nothing keeps listening, and the hot-key window hides, once the user is elsewhere.
    app.dispatch_global_action("root_view:abort_voice_input", AnyBox{});
    app.dispatch_global_action("root_view:update_quake_mode_state", AnyBox::make(std::optional<kivoui::WindowId>{}));
  };
  callbacks.connectivity_changed = [](AppContext& app, bool connected) {
    app.update_model(workspace::NetworkStatus::get(app), [&](workspace::NetworkStatus& status, auto& cx) {
      status.set_offline(!connected, cx);
    });
  };
  callbacks.screens_changed = [](AppContext& app) {
    const auto& keys = app.read_model(app.get_singleton_model<terminal::keys_settings::KeysSettings>());
    app.dispatch_global_action("root_view:move_quake_mode_window_from_screen_change",
                               AnyBox::make(keys.get<terminal::keys_settings::QuakeModeSettings>()));
  };
  callbacks.active_window_changed = [](AppContext& app) {
    std::optional<kivoui::WindowId> active;
    if (app.has_singleton_model<kivoui::platform::WindowManager>()) {
      active = app.read_model(app.get_singleton_model<kivoui::platform::WindowManager>()).state().active_window;
    }
    app.dispatch_global_action("root_view:update_quake_mode_state", AnyBox::make(active));
    save_app(app);
  };
  callbacks.new_window_requested = [](AppContext& app) {
    app.dispatch_global_action(uri::actions::open_new, AnyBox{});
    save_app(app);
  };
  // The machine may not wake again: the windows are written now, not after the saves' wait.
  callbacks.about_to_sleep = [](AppContext& app) { workspace::save_app_state_now(app); };
  callbacks.window_moved = save_app;
  callbacks.window_resized = save_app;
  callbacks.window_closed = [](AppContext& app, std::optional<kivoui::core::ClosedWindow> closed) {
    // Windows closing because the application quits are not coming back.
    if (quitting) return;
    root_view::on_window_closed(std::move(closed), app);
    save_app(app);
  };
  callbacks.urls_received = on_urls_received;
  return callbacks;
}

}  // namespace kivo::lifecycle
