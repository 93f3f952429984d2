/*
 * Registers application-wide commands by name and paces the writing of the saved windows. A save
 * request either writes at once or leaves a single timer behind; requests, the timer and
 * `save_now` all end in `AppStateSaver::write`. The pacing state lives in a singleton model that
 * is updated in short steps, with the snapshot and the file write done between them.
 */
#include "workspace/global_actions.h"

#include <utility>

#include "channel/state.h"
#include "errors/report_error.h"
#include "log.h"
#include "root_view/saved_state.h"
#include "settings/alt_screen_reporting.h"
#include "settings/general_settings.h"
#include "workspace/network_status.h"
#include "workspace/undo_close_stack.h"

namespace kivo::workspace {
namespace {

using kivoui::AnyBox;
using kivoui::core::AppContext;
using kivoui::core::ModelContext;

auto logger() { return kivo::log::get("kivo::workspace::global_actions"); }

// These commands take no argument: one given is a caller's mistake, logged, and nothing runs.
template <class F>
void add_without_argument(AppContext& app, std::string name, F handler) {
  // The lambda keeps its own copy of the name for the log message. It is not mutable, so the
  // handler has to be callable as const.
  app.add_global_action(name, [name, handler = std::move(handler)](const AnyBox& argument, AppContext& cx) {
    if (argument) {
      kivo::log::get("kivoui::core::app")->error("Could not downcast argument for action " + name);
      return;
    }
    handler(cx);
  });
}

template <class S>
void toggle_reporting(AppContext& app) {
  using terminal::alt_screen_reporting::AltScreenReporting;
  // Without the settings model the command does nothing and reports nothing.
  if (!app.has_singleton_model<AltScreenReporting>()) return;
  app.update_model(app.get_singleton_model<AltScreenReporting>(), [](AltScreenReporting& settings, auto& cx) {
    if (auto toggled = settings.template toggle<S>(cx); !toggled) {
      kivo_core::errors::report_error({toggled.error().display(), {}}, "kivo::workspace::global_actions");
    }
  });
}

}  // namespace

void AppStateSaver::register_singleton(AppContext& app) {
  if (app.has_singleton_model<AppStateSaver>()) return;
  app.add_singleton_model<AppStateSaver>([](ModelContext<AppStateSaver>&) { return AppStateSaver{}; });
}

// With a write at 0 ms and requests at 100 and 300 ms, the first request sets a timer for 500 ms,
// the second returns at once, and the single write at 500 ms covers both.
void AppStateSaver::request_save(AppContext& app) {
  register_singleton(app);
  const auto now = kivoui::monotonic_now();
  // Carries the decision out of the closure. `write` updates the same model, so calling it from
  // inside would nest one update in another.
  bool write_now = false;
  app.update_model(app.get_singleton_model<AppStateSaver>(), [&](AppStateSaver& saver, ModelContext<AppStateSaver>& mc) {
    // A burst's later requests join the write already waiting, which reads the windows as they are then.
    if (saver.pending_ || saver.stopped_) return;
    if (!saver.last_write_ || now - *saver.last_write_ >= app_state_save_interval) {
      write_now = true;
      return;
    }
    saver.pending_ = true;
    // Timed from the last write and not from now: a request 200 ms after it waits the remaining
    // 300. `last_write_` is set here, since an empty one took the branch above.
    saver.timer_ = mc.app.foreground().schedule_at(
        *saver.last_write_ + app_state_save_interval, [weak = mc.app.weak_self()] {
          // The weak handle keeps a waiting timer from holding the application alive; if it has
          // gone, the write lapses.
          auto cell = weak.lock();
          if (!cell) return;
          auto guard = cell->borrow_mut();
          write(*guard);
        });
  });
  if (write_now) write(app);
}

void AppStateSaver::save_now(AppContext& app, bool last) {
  register_singleton(app);
  if (app.read_model(app.get_singleton_model<AppStateSaver>()).stopped_) return;
  write(app);
  // Set after the write, which has already cancelled any timer, so neither a waiting save nor a
  // later request can follow the last one. Nothing here clears the flag again.
  if (last) {
    app.update_model(app.get_singleton_model<AppStateSaver>(),
                     [](AppStateSaver& saver, ModelContext<AppStateSaver>&) { saver.stopped_ = true; });
  }
}

void AppStateSaver::write(AppContext& app) {
  app.update_model(app.get_singleton_model<AppStateSaver>(), [](AppStateSaver& saver, ModelContext<AppStateSaver>&) {
    // Done before the early return and the file write, so a skipped or failed attempt also starts
    // a new interval. A failed write is not retried until something asks again.
    saver.pending_ = false;
    saver.timer_.cancel();
    saver.last_write_ = kivoui::monotonic_now();
  });
  // The last window's close keeps what it showed, for the next start; with session restore off
  // nothing is kept.
  if (app.window_ids().empty() || !terminal::general_settings::restores_session(app)) return;
  const auto state = root_view::snapshot_app(app);
  const auto path = root_view::saved_state_path();
  if (!root_view::write_saved_state(path, state)) {
    logger()->error("Failed to save app state to {}", path.string());
    return;
  }
  // Counts files actually written, not attempts.
  app.update_model(app.get_singleton_model<AppStateSaver>(),
                   [](AppStateSaver& saver, ModelContext<AppStateSaver>&) { ++saver.writes_; });
}

void save_app_state_now(AppContext& app, bool last) { AppStateSaver::save_now(app, last); }

bool debug_actions_available() {
  using kivo_core::channel::Channel;
  const Channel channel = kivo_core::channel::ChannelState::channel();
  return channel == Channel::Dev || channel == Channel::Local;
}

void register_global_actions(AppContext& app) {
  using namespace terminal::alt_screen_reporting;
  AppStateSaver::register_singleton(app);
  // The key binding of the same name goes through the workspace's typed action instead; this entry
  // runs on the application and needs no workspace.
  add_without_argument(app, "workspace:toggle_mouse_reporting", toggle_reporting<MouseReportingEnabled>);
  add_without_argument(app, "workspace:toggle_scroll_reporting", toggle_reporting<ScrollReportingEnabled>);
  add_without_argument(app, "workspace:toggle_focus_reporting", toggle_reporting<FocusReportingEnabled>);
  // Decided once at registration: in other channels the command is absent by name, rather than
  // present and refusing.
  if (debug_actions_available()) {
    add_without_argument(app, "workspace:toggle_debug_network_status", [](AppContext& cx) {
      NetworkStatus::toggle_simulated_offline(cx, "kivo::workspace::global_actions");
    });
  }
  add_without_argument(app, "workspace:save_app", [](AppContext& cx) { AppStateSaver::request_save(cx); });
  add_without_argument(app, "app:undo_close", [](AppContext& cx) { UndoCloseStack::reopen_last(cx); });
}

}  // namespace kivo::workspace
