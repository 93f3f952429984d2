/*
 * Passes event-loop notifications on to the application through two helpers.
 * `update_window_manager` changes the window manager model and emits the event that the change
 * returns; `call` runs one callback and hands back its answer. Where a notification needs both,
 * the model goes first, so the callback already sees the new stage or active window. The two steps
 * are separate updates of the application.
 */
#include "windowing/native/lifecycle.h"

#include "log.h"
#include "platform/window_manager.h"

namespace kivoui::windowing::native {

namespace {

auto logger() { return kivo::log::get("kivoui::platform::app"); }

// `f` changes the manager and returns the event to emit. Subscribers receive that event, and
// `notify` then marks the model as changed.
template <class F>
void update_window_manager(core::App& app, F&& f) {
  app.update([&](core::AppContext& cx) {
    cx.update_model(cx.get_singleton_model<platform::WindowManager>(),
                    [&](platform::WindowManager& manager, core::ModelContext<platform::WindowManager>& mcx) {
                      mcx.emit(f(manager));
                      mcx.notify();
                    });
  });
}

}  // namespace

Lifecycle::Lifecycle(AppCallbacks callbacks) : callbacks_(std::move(callbacks)) {
  // This callback is installed in the application once and is not raised through `call`.
  if (callbacks_.window_will_close) {
    callbacks_.app->update([&](core::AppContext& cx) { cx.set_window_closed_callback(callbacks_.window_will_close); });
  }
}

// Works for callbacks with and without a result, chosen at compile time from the callback's return
// type. An absent callback that should answer gives R{}, which is false for the two questions
// below.
template <class F, class... Args>
auto Lifecycle::call(const F& callback, Args&&... args) {
  using R = decltype(callback(std::declval<core::AppContext&>(), std::forward<Args>(args)...));
  if constexpr (std::is_void_v<R>) {
    if (callback) callbacks_.app->update([&](core::AppContext& cx) { callback(cx, std::forward<Args>(args)...); });
  } else {
    if (!callback) return R{};
    return callbacks_.app->update([&](core::AppContext& cx) { return callback(cx, std::forward<Args>(args)...); });
  }
}

void Lifecycle::run_launch_callback(LaunchCallback launch) {
  // An empty launch callback opens no update at all.
  if (launch) callbacks_.app->update([&](core::AppContext& cx) { launch(cx); });
}

void Lifecycle::notify_did_become_active() {
  logger()->info("application did become active");
  update_window_manager(app(), [](auto& m) { return m.set_stage(platform::ApplicationStage::Active); });
  call(callbacks_.did_become_active);
}

void Lifecycle::notify_did_resign_active() {
  update_window_manager(app(), [](auto& m) { return m.set_stage(platform::ApplicationStage::Inactive); });
  call(callbacks_.did_resign_active);
}

void Lifecycle::notify_will_terminate() {
  logger()->info("application will terminate");
  update_window_manager(app(), [](auto& m) { return m.set_stage(platform::ApplicationStage::Terminating); });
  call(callbacks_.will_terminate);
}

// Without a callback the answer is false, so nothing keeps the application running.
bool Lifecycle::ask_terminate_requested() { return call(callbacks_.terminate_requested); }

// False without a callback, which lets the window close.
bool Lifecycle::ask_window_close_requested(WindowId window) { return call(callbacks_.window_close_requested, window); }

// Reachability is only logged and passed on; the window manager keeps no record of it here.
void Lifecycle::notify_internet_reachability(bool reachable) {
  logger()->info(reachable ? "application can reach internet" : "application can not reach internet");
  call(callbacks_.internet_reachability_changed, reachable);
}

void Lifecycle::notify_active_window_changed(std::optional<WindowId> window) {
  logger()->info("active window changed: {}", window ? "Some(" + window->debug() + ")" : std::string("None"));
  // The callback below receives no window, so the manager has to hold the new one, or none, before
  // it runs.
  update_window_manager(app(), [&](auto& m) { return m.set_active_window(window); });
  call(callbacks_.active_window_changed);
}

void Lifecycle::notify_window_moved() { call(callbacks_.window_moved); }

void Lifecycle::notify_window_resized() {
  logger()->info("window resized");
  call(callbacks_.window_resized);
}

void Lifecycle::notify_system_theme_changed() { call(callbacks_.system_theme_changed); }
void Lifecycle::notify_resumed_from_sleep() { call(callbacks_.resumed_from_sleep); }
void Lifecycle::notify_about_to_sleep() { call(callbacks_.about_to_sleep); }

}  // namespace kivoui::windowing::native
