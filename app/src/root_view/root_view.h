// The root view of every window: it holds the window's workspace.
//
// The "root_view:" actions open windows: a new one ("root_view:open_new"), one starting in a
// directory ("root_view:open_new_from_path"), one running a shell ("root_view:open_new_with_shell",
// argument an optional `AvailableShell`) and the saved windows at start-up
// ("root_view:open_from_restored", argument a `pane_group::AppState`; none restores nothing).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/app_context.h"
#include "terminal/available_shells.h"
#include "workspace/workspace.h"

namespace kivo::root_view {

// The root view's own typed action; it applies to the window it is dispatched in.
struct RootViewWindowAction : kivoui::ActionBase<RootViewWindowAction> {
  enum class Kind : std::uint8_t { ToggleQuakeModeWindow = 0, ShowOrHideNonQuakeModeWindows = 1, ToggleFullscreen = 2 };
  Kind kind = Kind::ToggleFullscreen;
  explicit RootViewWindowAction(Kind k) : kind(k) {}
  // The variant's name: "ToggleQuakeModeWindow", "ShowOrHideNonQuakeModeWindows", "ToggleFullscreen".
  std::string debug() const override;
};

class RootView final : public kivoui::core::View {
 public:
  RootView(workspace::WindowOpenSource source, kivoui::core::ViewContext& cx);
  std::string_view ui_name() const override { return "RootView"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;
  void on_focus(std::optional<kivoui::EntityId> focused, kivoui::core::ViewContext& cx) override;
  // "RootView", and what the dedicated window's bindings ask: "Quake_Window_Open" while the
  // record says shown, "Quake_Mode_Editor" and "Activation_Hotkey_Enabled" while their settings are on.
  kivoui::keymap::KeymapContext keymap_context(const kivoui::core::AppContext& app) const override;
  void handle_action(const RootViewWindowAction& action, kivoui::core::ViewContext& cx);
  // Brings this window to the front and shows the pane there (a notification's click, another
  // window's pane navigation). The dedicated window's record is locked only to mark it shown,
  // never across the workspace's update, which may read the record itself.
  void handle_pane_navigation_event(const pane_group::PaneViewLocator& locator, kivoui::core::ViewContext& cx);
  const kivoui::core::ViewHandle<workspace::Workspace>& workspace() const { return workspace_; }

 private:
  kivoui::core::ViewHandle<workspace::Workspace> workspace_;
};

// The options of an ordinary window: titled "Kivo", without the desktop's title bar (the tab bar
// carries the window's controls and moves it), the blur of the window settings, and with
// "OpenWindowsAtCustomSize" the size of their columns and rows in the terminal font.
kivoui::platform::WindowOptions window_options(kivoui::core::AppContext& app);
// The window's id is returned even when the desktop could not open it (`window_opened` tells).
kivoui::WindowId open_window(kivoui::core::AppContext& app, workspace::WindowOpenSource source,
                             kivoui::platform::WindowOptions options);
kivoui::WindowId open_window(kivoui::core::AppContext& app, workspace::WindowOpenSource source);
// Whether the desktop opened the window (it has bounds) and it is not closed yet.
bool window_opened(const kivoui::core::AppContext& app, kivoui::WindowId window);
// A new window with one tab, started in `directory` when it names an existing directory. A window
// the desktop could not open is closed again at once, so that its shell does not run unseen.
kivoui::WindowId open_new_window(kivoui::core::AppContext& app, std::optional<std::string> directory);
// A new window whose tab runs the shell; none, or a shell without an executable of its own: the
// one the settings choose.
kivoui::WindowId open_new_window_with_shell(kivoui::core::AppContext& app,
                                            const std::optional<terminal::available_shells::AvailableShell>& shell);
// The saved windows in their order, the saved active window opened last so that it ends in front.
// In place of a saved window the desktop could not open, a fresh window opens (until one of those
// fails too); the failed windows are closed once every saved window had its turn, so the state
// saved by their closing still holds all the others.
void open_from_restored(kivoui::core::AppContext& app, const pane_group::AppState& state);
// Called for every drawn frame: a window's first one is logged with the time since it was asked
// for ("Window N drew its first frame 42.0 ms after it was asked for").
void note_frame_drawn(kivoui::WindowId window);
// A window the user closed waits on the undo-close stack, its shells still running, so that the
// reopen key can bring it back.
void on_window_closed(std::optional<kivoui::core::ClosedWindow> closed, kivoui::core::AppContext& app);
// The actions and key bindings of the root view, the workspace and the pane groups; once, at start-up.
void register_actions(kivoui::core::AppContext& app);

}  // namespace kivo::root_view
