#include "lib/lifecycle.h"

#include "app_services/crash_recovery.h"
#include "app_services/crash_reporting.h"
#include "app_services/uri/uri.h"
#include "core/app_context_impl.h"
#include "log.h"

namespace kivo::lifecycle {
namespace {

using kivoui::AnyBox;
using kivoui::core::AppContext;

void save_app(AppContext& app) { app.dispatch_global_action("workspace:save_app", AnyBox{}); }

}  // namespace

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

// Without the warnings of the root view, what runs cannot be summarised: both requests go ahead.
bool on_quit_requested(AppContext&, bool) { return false; }

bool on_close_window_requested(AppContext& app, kivoui::WindowId, bool) {
  if (app.window_ids().size() == 1) {
    kivo::log::get("kivo")->info("No windows left, terminating app");
    app.platform().quit();
    return true;
  }
  return false;
}

AppCallbacks make_callbacks(bool integration) {
  AppCallbacks callbacks;
  callbacks.will_terminate = on_will_terminate;
  callbacks.quit_requested = [integration](AppContext& app) { return on_quit_requested(app, integration); };
  callbacks.close_window_requested = [integration](AppContext& app, kivoui::WindowId window) {
    return on_close_window_requested(app, window, integration);
  };
  callbacks.active_window_changed = [](AppContext& app) {
    app.dispatch_global_action("root_view:update_quake_mode_state", AnyBox{});
    save_app(app);
  };
  callbacks.new_window_requested = [](AppContext& app) {
    app.dispatch_global_action(uri::actions::open_new, AnyBox{});
    save_app(app);
  };
  callbacks.window_moved = save_app;
  callbacks.window_resized = save_app;
  callbacks.window_closed = save_app;
  callbacks.urls_received = on_urls_received;
  return callbacks;
}

}  // namespace kivo::lifecycle
