/*
 * Runs the one dedicated window that a hot key shows and hides, and the second hot key that does
 * the same for the program's windows at large. A process-wide record holds the window's id, screen
 * and visibility. A toggle leads from no window or `Hidden` to `JustShown`, the next activation
 * makes that `Visible`, and a further toggle or a loss of focus leads to `Hidden`. The hot keys
 * name global actions, so both registrations are needed for a key press to arrive here.
 */
#include "root_view/quake_mode.h"

#include <mutex>

#include "channel/state.h"
#include "core/app_context_impl.h"
#include "log.h"
#include "platform/window_manager.h"
#include "root_view/root_view.h"
#include "settings/keys_settings.h"
#include "windowing/native/window_registry.h"

namespace kivo::root_view {
namespace {

using kivoui::core::AppContext;
using kivoui::windowing::native::NativeWindowRegistry;
namespace keys = terminal::keys_settings;

auto logger() { return kivo::log::get("kivo::root_view"); }

// `window` is an id, not proof of a living window: closing it does not clear the record here, so
// `current_quake_window` checks that it still exists.
struct Record {
  std::mutex mutex;
  std::optional<kivoui::WindowId> window;
  std::size_t screen = 0;
  QuakeVisibility visibility = QuakeVisibility::NoWindow;
};

Record& record() {
  static Record r;
  return r;
}

// The desktop's windows, when the program runs on one; a test application has none.
template <class F>
void with_windows(AppContext& app, F&& operation) {
  if (!app.has_singleton_model<kivoui::platform::WindowManager>()) return;
  app.update_model(app.get_singleton_model<kivoui::platform::WindowManager>(),
                   [&](kivoui::platform::WindowManager& manager, auto&) {
                     // With another window system the cast gives null and the operation is skipped
                     // silently. A caller that needs a result must be ready for none, as
                     // `create_window` is with its optional placement.
                     if (auto* registry = dynamic_cast<NativeWindowRegistry*>(&manager.system())) operation(*registry);
                   });
}

const settings::QuakeModeSettings& quake_settings(const AppContext& app) {
  return app.read_model(app.get_singleton_model<keys::KeysSettings>()).get<keys::QuakeModeSettings>();
}

struct Placement {
  kivoui::Rect rect;
  std::size_t screen = 0;
};

// The window's rectangle on the screen it is pinned to, else on the active one; the screen
// recorded is always the active one.
Placement placement(NativeWindowRegistry& registry, const settings::QuakeModeSettings& settings) {
  // Read once, so the fallback bounds and the recorded index describe the same screen.
  const auto active = registry.active_display();
  kivoui::Rect bounds = active.bounds;
  if (settings.pin_screen && !settings.pin_screen->external) {
    // If the primary screen's bounds can't be had, the active screen's bounds set above remain.
    if (auto primary = registry.display_bounds(NativeWindowRegistry::Display::primary, 0)) bounds = *primary;
  }
  // An external screen is named by an identity this platform layer cannot read back; such a pin
  // falls back to the active screen, as for a screen that is gone.
  const settings::ScreenRect screen{bounds.min.x, bounds.min.y, bounds.max.x, bounds.max.y};
  const settings::ScreenRect r = settings::quake_window_rect(settings, screen);
  return {kivoui::Rect{{r.left, r.top}, {r.right, r.bottom}}, active.index};
}

bool window_exists(const AppContext& app, kivoui::WindowId window) {
  for (auto id : app.window_ids())
    if (id == window) return true;
  return false;
}

void create_window(AppContext& app) {
  settings::QuakeModeSettings settings = quake_settings(app);
  // Stays empty without native windows; the options then keep their own bounds and the screen is
  // recorded as 0.
  std::optional<Placement> place;
  with_windows(app, [&](NativeWindowRegistry& registry) { place = placement(registry, settings); });
  kivoui::platform::WindowOptions options = window_options(app);
  // The suffix sets this window's instance name apart from the plain app id.
  options.window_instance = kivo_core::channel::ChannelState::app_id().to_string() + "-hotkey";
  if (place) options.bounds = kivoui::platform::WindowOptions::ExactPosition{place->rect};
  const kivoui::WindowId window = open_window(app, {workspace::WindowOpenSource::Default{}}, std::move(options));
  // Stored after the window exists: its creation runs views that may read the record.
  Record& r = record();
  std::lock_guard lock(r.mutex);
  r.window = window;
  r.screen = place ? place->screen : 0;
  // Not `Visible` yet: the window's own activation is still to come, and `update_quake_mode_state`
  // must use it up rather than take it for a loss of focus.
  r.visibility = QuakeVisibility::JustShown;
}

}  // namespace

std::optional<QuakeWindow> current_quake_window(const AppContext& app) {
  Record& r = record();
  std::lock_guard lock(r.mutex);
  // A closed window yields none although its id is still recorded, so the next toggle creates a
  // new window and overwrites the record.
  if (!r.window || r.visibility == QuakeVisibility::NoWindow || !window_exists(app, *r.window)) return std::nullopt;
  return QuakeWindow{*r.window, r.screen, r.visibility};
}

bool is_quake_window(kivoui::WindowId window) {
  Record& r = record();
  std::lock_guard lock(r.mutex);
  // An empty record matches no window. A hidden dedicated window still counts as the dedicated
  // one.
  return r.window == window;
}

bool quake_window_open() {
  Record& r = record();
  std::lock_guard lock(r.mutex);
  return r.visibility == QuakeVisibility::Visible || r.visibility == QuakeVisibility::JustShown;
}

void mark_quake_window_visible(kivoui::WindowId window) {
  Record& r = record();
  std::lock_guard lock(r.mutex);
  // The id test keeps other windows from changing the record. A recorded window that was `Hidden`
  // becomes `Visible` here too.
  if (r.visibility != QuakeVisibility::NoWindow && r.window == window) r.visibility = QuakeVisibility::Visible;
}

void toggle_quake_mode_window(AppContext& app) {
  // Works on a snapshot, with the mutex already released. Holding it through this function would
  // deadlock, since the move below locks the same non-recursive mutex.
  const auto current = current_quake_window(app);
  if (!current) {
    create_window(app);
    return;
  }
  Record& r = record();
  if (current->visibility == QuakeVisibility::Hidden) {
    const settings::QuakeModeSettings settings = quake_settings(app);
    // Unpinned, the window follows the screen the user is on.
    if (!settings.pin_screen) move_quake_mode_window_from_screen_change(app, settings, true);
    // Shown only after the move, so it appears in its new place instead of jumping there.
    with_windows(app, [&](NativeWindowRegistry& registry) { registry.show_window(current->window); });
    std::lock_guard lock(r.mutex);
    // Checked again because the lock was free in between: a reset during that time must not be
    // undone.
    if (r.visibility != QuakeVisibility::NoWindow) r.visibility = QuakeVisibility::JustShown;
    return;
  }
  with_windows(app, [&](NativeWindowRegistry& registry) { registry.hide_window(current->window); });
  std::lock_guard lock(r.mutex);
  if (r.visibility != QuakeVisibility::NoWindow) r.visibility = QuakeVisibility::Hidden;
}

void update_quake_mode_state(AppContext& app, std::optional<kivoui::WindowId> newly_active) {
  // With the setting off, `JustShown` is never turned into `Visible` here. That does no harm, as
  // the toggle and `quake_window_open` treat the two alike.
  if (!quake_settings(app).hide_window_when_unfocused) return;
  Record& r = record();
  std::optional<kivoui::WindowId> hide;
  {
    std::lock_guard lock(r.mutex);
    switch (r.visibility) {
      // The activation the toggle itself caused.
      case QuakeVisibility::JustShown: r.visibility = QuakeVisibility::Visible; break;
      case QuakeVisibility::Visible:
        // An empty `newly_active` differs from the recorded id as well, so losing focus to no
        // window at all also hides it. For window 7: its first activation makes it `Visible`, then
        // an activation of window 3 hides it.
        if (r.window && newly_active != r.window) {
          hide = r.window;
          r.visibility = QuakeVisibility::Hidden;
        }
        break;
      case QuakeVisibility::Hidden:
      case QuakeVisibility::NoWindow: break;
    }
  }
  // Done after the lock is released, as hiding a window can change the activation and lead back
  // into code that takes the mutex.
  if (hide) with_windows(app, [&](NativeWindowRegistry& registry) { registry.hide_window(*hide); });
}

// Takes the record's mutex itself, so it must not be called with that held.
void move_quake_mode_window_from_screen_change(AppContext& app, const settings::QuakeModeSettings& settings,
                                               bool only_if_the_screen_changed) {
  with_windows(app, [&](NativeWindowRegistry& registry) {
    Record& r = record();
    std::lock_guard lock(r.mutex);
    if (!r.window || r.visibility == QuakeVisibility::NoWindow) return;
    const std::size_t active = registry.active_display().index;
    // With the flag set, an unchanged screen leaves the window's bounds alone; without it the
    // window is placed afresh each time.
    if (only_if_the_screen_changed && active == r.screen) return;
    registry.set_window_bounds(*r.window, placement(registry, settings).rect);
    r.screen = active;
  });
}

void show_or_hide_non_quake_mode_windows(AppContext& app) {
  // The dedicated window is left out of the count: if it is the only one open, the key opens a
  // normal window instead.
  std::size_t others = 0;
  for (auto id : app.window_ids())
    if (!is_quake_window(id)) ++others;
  if (others == 0) {
    open_new_window(app, std::nullopt);
    return;
  }
  std::optional<kivoui::WindowId> front;
  const auto& order = app.read_model(app.get_singleton_model<kivoui::platform::WindowManager>()).state().activation_order;
  // The last entry of the activation order is handed on as the window to bring to the front; with
  // an empty order none is named.
  if (!order.empty()) front = order.back();
  with_windows(app, [&](NativeWindowRegistry& registry) {
    if (registry.active_window()) {
      registry.hide_all_windows();
    } else {
      registry.show_all_windows(front);
    }
  });
}

void register_global_hotkeys(AppContext& app) {
  const auto& keys_settings = app.read_model(app.get_singleton_model<keys::KeysSettings>());
  const auto& quake = keys_settings.get<keys::QuakeModeSettings>();
  // A key alone is not enough: the feature must be enabled too. The same holds for the activation
  // key below.
  if (quake.keybinding && keys_settings.get<keys::QuakeModeEnabled>()) {
    logger()->info("Registering the dedicated window's hot key {}", quake.keybinding->normalized());
    // The action name and the argument type must match those in `register_quake_mode_actions`.
    app.register_global_shortcut(*quake.keybinding, "root_view:toggle_quake_mode_window",
                                 kivoui::AnyBox::make(ToggleQuakeModeWindowArgument{}));
  }
  const auto& activation = keys_settings.get<keys::ActivationHotkeyKeybinding>();
  if (activation && keys_settings.get<keys::ActivationHotkeyEnabled>()) {
    app.register_global_shortcut(*activation, "root_view:show_or_hide_non_quake_mode_windows", kivoui::AnyBox{});
  }
}

void register_quake_mode_actions(AppContext& app) {
  app.add_global_action<ToggleQuakeModeWindowArgument>(
      "root_view:toggle_quake_mode_window",
      [](const ToggleQuakeModeWindowArgument&, AppContext& cx) { toggle_quake_mode_window(cx); });
  app.add_global_action("root_view:show_or_hide_non_quake_mode_windows",
                        [](const kivoui::AnyBox&, AppContext& cx) { show_or_hide_non_quake_mode_windows(cx); });
  app.add_global_action<std::optional<kivoui::WindowId>>(
      "root_view:update_quake_mode_state",
      [](const std::optional<kivoui::WindowId>& active, AppContext& cx) { update_quake_mode_state(cx, active); });
  app.add_global_action("root_view:move_quake_mode_window_from_screen_change",
                        [](const kivoui::AnyBox& argument, AppContext& cx) {
                          const auto* settings = argument.get<settings::QuakeModeSettings>();
                          // Settings passed with the action win over the stored ones; an argument
                          // of another type, or none, falls back to the stored ones.
                          move_quake_mode_window_from_screen_change(cx, settings ? *settings : quake_settings(cx),
                                                                    false);
                        });
}

// Forgets the window without closing or hiding it.
void reset_quake_mode_state() {
  Record& r = record();
  std::lock_guard lock(r.mutex);
  r.window.reset();
  r.screen = 0;
  r.visibility = QuakeVisibility::NoWindow;
}

}  // namespace kivo::root_view
