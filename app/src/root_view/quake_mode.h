// The dedicated hot-key window: one window that a global hot key drops down from a screen edge and
// hides again, placed by the keys settings and remembered in one process-wide record. It is never
// restored at start-up; the hot key creates it on demand. Also the activation hot key, which
// shows or hides every other window.
//
// The record is locked for each read-modify-write and never across a window's creation. UI
// thread only.
#pragma once

#include <cstdint>
#include <optional>

#include "core/app_context.h"
#include "settings/quake_mode.h"

namespace kivo::root_view {

enum class QuakeVisibility : std::uint8_t { Visible = 0, JustShown = 1, Hidden = 2, NoWindow = 3 };

struct QuakeWindow {
  kivoui::WindowId window;
  std::size_t screen = 0;
  QuakeVisibility visibility = QuakeVisibility::NoWindow;
  friend bool operator==(const QuakeWindow&, const QuakeWindow&) = default;
};

// The dedicated window while it exists; a record whose window was closed reads as none.
std::optional<QuakeWindow> current_quake_window(const kivoui::core::AppContext& app);
// Whether `window` is the one the record names, open or not.
bool is_quake_window(kivoui::WindowId window);
// Shown or just shown, by the record alone.
bool quake_window_open();

// A window brought to the front for a pane it holds counts as shown when it is the dedicated one.
void mark_quake_window_visible(kivoui::WindowId window);

// Creates the window at its place, or shows it on the active screen, or hides it.
void toggle_quake_mode_window(kivoui::core::AppContext& app);
// With auto-hide on: the dedicated window hides when another window becomes active.
void update_quake_mode_state(kivoui::core::AppContext& app, std::optional<kivoui::WindowId> newly_active);
// Moves the window to the active screen, or only when that screen is not the recorded one.
void move_quake_mode_window_from_screen_change(kivoui::core::AppContext& app,
                                               const settings::QuakeModeSettings& settings,
                                               bool only_if_the_screen_changed);
// Hides every window while one is active, else shows them all; opens one when only the dedicated
// window exists.
void show_or_hide_non_quake_mode_windows(kivoui::core::AppContext& app);

// The two global hot keys the keys settings ask for.
void register_global_hotkeys(kivoui::core::AppContext& app);
// The argument of "root_view:toggle_quake_mode_window"; "root_view:update_quake_mode_state" takes
// the newly active window, an optional `kivoui::WindowId`. An argument of another type is logged
// and does nothing.
struct ToggleQuakeModeWindowArgument {};
// The "root_view:" actions of this file.
void register_quake_mode_actions(kivoui::core::AppContext& app);

// Forgets the dedicated window, for tests that start over in one process.
void reset_quake_mode_state();

}  // namespace kivo::root_view
