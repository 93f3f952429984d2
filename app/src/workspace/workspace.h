// The view that fills a window: the ordered tabs, each a pane group, and the active tab.
//
// Contract: UI thread only, inside updates of the view. `active_tab_index` is below the number
// of tabs whenever there are tabs (a reader that finds it out of range stops the program with
// "Active tab index entry should exist"); the workspace is subscribed to the pane group of every
// tab. A window never shows a workspace without tabs: closing the last tab closes the window.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/app_context.h"
#include "editor/view/editor_view.h"
#include "elements/draggable.h"
#include "elements/hoverable.h"
#include "pane_group/pane_group.h"
#include "pane_group/snapshot.h"
#include "prompt_editor/prompt_editor_modal.h"
#include "quit_warning/quit_warning.h"
#include "root_view/window_controls.h"
#include "ui_components/menu/menu.h"
#include "workspace/action.h"
#include "workspace/toast_stack.h"

namespace kivo::terminal::input {
class Input;
}
namespace kivo::terminal::view {
class TerminalView;
}

namespace kivo::workspace {

// How a window's first tabs are made.
struct WindowOpenSource {
  // The first tab's shell is the executable at `shell`; none: the one the settings choose.
  struct Default {
    std::optional<std::string> shell = {};
  };
  struct Directory {
    std::optional<std::string> path;
  };
  struct Restored {
    pane_group::WindowSnapshot snapshot;
  };
  // A window whose one tab views someone else's shared session.
  struct JoinSharedSession {
    std::string session_id = {};
  };
  std::variant<Default, Directory, Restored, JoinSharedSession> value;
};

struct TabData {
  kivoui::core::ViewHandle<pane_group::PaneGroup> pane_group;
  std::uint8_t color = 8;  // 0-7 the tab colours, 8 none
  // The tab's own and its close button's pointer state, kept across renders.
  kivoui::elements::MouseStateHandle mouse_state;
  kivoui::elements::MouseStateHandle close_button_state;
  kivoui::elements::DraggableState drag_state;
};

// Height of the tab bar's row at the top of the window.
inline constexpr float tab_bar_height = 34;
// The painted rectangle of tab i is saved under this id followed by i; its close button under
// the same id followed by " close".
using pane_group::tab_position_prefix;

class Workspace final : public kivoui::core::View {
 public:
  Workspace(WindowOpenSource source, kivoui::core::ViewContext& cx);

  std::string_view ui_name() const override { return "Workspace"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;
  kivoui::keymap::KeymapContext keymap_context(const kivoui::core::AppContext& app) const override;
  void on_focus(std::optional<kivoui::EntityId> focused, kivoui::core::ViewContext& cx) override;

  // The typed-action handler and the default key bindings; once, at start-up.
  static void register_actions(kivoui::core::AppContext& app);

  void handle_action(const WorkspaceAction& action, kivoui::core::ViewContext& cx);
  void handle_pane_group_event(kivoui::EntityId pane_group, const pane_group::PaneGroupEvent& event,
                               kivoui::core::ViewContext& cx);

  // A new tab with a fresh terminal session, right after the active tab.
  std::size_t add_tab(std::optional<std::string> directory, kivoui::core::ViewContext& cx);
  // The user's new tab: it starts where the working-directory setting says, by default in the
  // directory of the active tab's session.
  std::size_t add_new_session_tab(kivoui::core::ViewContext& cx);
  std::size_t insert_tab(pane_group::InitialPanes initial, std::optional<std::string> custom_title,
                         kivoui::core::ViewContext& cx);
  // A new tab whose only pane is `pane` (taken out of another tab), at `index` (past the end: the
  // end, as the tabs may have changed since the index was computed), made active.
  std::size_t add_tab_with_pane(pane_group::Pane pane, std::size_t index, kivoui::core::ViewContext& cx);
  void set_active_tab(std::size_t index, kivoui::core::ViewContext& cx);
  // The tab of that pane group becomes active and the pane takes the keys; false when no tab
  // holds the group or the group no such pane.
  bool show_pane(const pane_group::PaneViewLocator& locator, kivoui::core::ViewContext& cx);
  void move_tab(std::size_t index, bool to_right, kivoui::core::ViewContext& cx);
  void toggle_tab_color(std::size_t index, std::uint8_t color, kivoui::core::ViewContext& cx);
  // A dragged tab swaps with its neighbour once the middle of `dragged` passes the neighbour's edge.
  void handle_tab_drag(std::size_t index, kivoui::Rect dragged, kivoui::core::ViewContext& cx);
  bool tab_drag_in_progress() const { return tab_drag_in_progress_; }
  // Closes the tabs at these indices (any order, duplicates close one tab); the last tab closes the window.
  void close_tabs(std::vector<std::size_t> indices, kivoui::core::ViewContext& cx);
  // Removes the tab; with `record_undo` it waits on the undo-close stack instead of ending.
  void remove_tab(std::size_t index, kivoui::core::ViewContext& cx, bool record_undo = true);
  // A tab taken from the undo-close stack, back at `index` (at most the number of tabs) and active.
  void restore_closed_tab(std::size_t index, TabData tab, kivoui::core::ViewContext& cx);

  // Renaming: the tab becomes active and the editor in its place holds its title.
  void start_tab_rename(std::size_t index, kivoui::core::ViewContext& cx);
  // The editor's text becomes the tab's title (empty: its panes' titles again).
  void finish_tab_rename(kivoui::core::ViewContext& cx);
  void cancel_tab_rename(kivoui::core::ViewContext& cx);
  void reset_tab_name(std::size_t index, kivoui::core::ViewContext& cx);
  std::optional<std::size_t> renaming_tab_index() const { return renaming_tab_index_; }

  // One entry of the tab's menu: a separator (no action) or an item.
  struct TabMenuEntry {
    std::string label;
    std::string shortcut;
    bool disabled = false;
    std::optional<WorkspaceAction> action = {};
  };
  // The tab's menu, as it applies to tab `index` of the current tabs.
  std::vector<TabMenuEntry> tab_menu_items(std::size_t index, const kivoui::core::AppContext& app) const;
  void toggle_tab_right_click_menu(std::size_t index, kivoui::Vec2 position, kivoui::core::ViewContext& cx);
  bool tab_menu_open() const { return tab_menu_.has_value(); }
  const std::vector<TabMenuEntry>& tab_menu_entries() const;
  const kivoui::core::ViewHandle<editor::view::EditorView>& tab_rename_editor() const { return tab_rename_editor_; }

  // Shows the warning over the active tab with the keyboard focus until it is answered.
  void show_close_warning_dialog(quit_warning::QuitWarning warning, kivoui::core::ViewContext& cx);
  // The user closes a pane whose session they share: asked first when the session settings say
  // so; the share ends, then the pane closes.
  void close_shared_session(kivoui::EntityId pane_group, pane_group::PaneId pane, kivoui::core::ViewContext& cx);
  const std::optional<kivoui::core::ViewHandle<quit_warning::QuitWarningDialog>>& close_warning() const {
    return close_warning_;
  }

  // The prompt editor over the window, with the keyboard focus until it closes; one editor for
  // the window's lifetime.
  void open_prompt_editor(prompt_editor::PromptEditorOpenSource source, kivoui::core::ViewContext& cx);
  const std::optional<kivoui::core::ViewHandle<prompt_editor::PromptEditorModal>>& prompt_editor() const {
    return prompt_editor_;
  }
  bool prompt_editor_shown() const { return prompt_editor_shown_; }

  // Closes the tabs at these indices, after the quit warning when any of them runs a process
  // (unless `skip_warning`); returns false when the close waits for the warning's answer.
  bool close_tab_with_warning(std::vector<std::size_t> indices, bool skip_warning, kivoui::core::ViewContext& cx);
  // What runs in every pane of every tab: processes, and the tabs and window (one at most) they run in.
  quit_warning::QuitWarningSummary running_summary(const kivoui::core::AppContext& app,
                                                   quit_warning::QuitWarningScope scope) const;
  // Closes the window, asking first while its tabs run processes; the windows are saved just
  // before it goes, so that the next start shows it as it was.
  void close_window_with_warning(bool skip_warning, kivoui::core::ViewContext& cx);

  // The bar above the tabs: one tab per entry with its title and close button, then the new-tab
  // button. `render_tab_bar_row` gives it its fixed height and hover tracking.
  kivoui::elements::ElementPtr render_tab_bar_row(const kivoui::core::AppContext& app) const;
  kivoui::elements::ElementPtr render_tab_bar(const kivoui::core::AppContext& app) const;
  // The width every tab keeps while the pointer is over the bar, so that a close does not move
  // the next tab's close button away from the pointer.
  std::optional<float> tab_hover_width() const { return tab_hover_width_; }

  // The window's general toasts, and the one that announces a finished update.
  const kivoui::core::ViewHandle<DismissibleToastStack>& toast_stack() const { return toast_stack_; }
  const kivoui::core::ViewHandle<DismissibleToastStack>& update_toast_stack() const { return update_toast_stack_; }
  // The command input of the active tab's focused pane, when that pane is a terminal.
  std::optional<kivoui::core::ViewHandle<terminal::input::Input>> active_input(const kivoui::core::AppContext& app) const;
  // The terminal view of the active tab's focused pane, when that pane is a terminal.
  std::optional<kivoui::core::ViewHandle<terminal::view::TerminalView>> focused_terminal(
      const kivoui::core::AppContext& app) const;
  // How paths must be written for the focused terminal: true for the Windows way; none without
  // a focused terminal.
  std::optional<bool> focused_terminal_uses_windows_paths(const kivoui::core::AppContext& app) const;
  // Where every closing overlay hands the keys back: the active tab's panes.
  void focus_active_tab(kivoui::core::ViewContext& cx) const;
  // Records the active tab's terminal session as this window's (`ActiveSession`).
  void sync_active_session(kivoui::core::ViewContext& cx) const;
  // The active tab's focused terminal pane, if any, and the directory of its session.
  const pane_group::Pane* active_terminal_pane(const kivoui::core::AppContext& app) const;
  std::optional<std::string> active_session_directory(const kivoui::core::AppContext& app) const;

  // ---- The share-session menu: share the focused session, stop one or all shares, copy a
  // link, go to another shared session ----
  struct ShareMenuEntry {
    enum class Kind : std::uint8_t { Item, Separator, Label };
    Kind kind = Kind::Item;
    std::string label = {};
    std::optional<ShareSessionMenuItem> item = {};
  };
  void open_share_session_menu(kivoui::core::ViewContext& cx);
  void handle_share_session_menu_item(const ShareSessionMenuItem& item, kivoui::core::ViewContext& cx);
  // The menu is done (an item was chosen or the user clicked beside it): it closes and the keys
  // go back to the active tab's pane.
  void on_share_session_menu_closed(kivoui::core::ViewContext& cx);
  void share_session_in_new_tab(kivoui::core::ViewContext& cx);
  // The session's link on the clipboard, with a toast in `window` that says so; nothing for a
  // view that is not shared.
  static void copy_shared_session_link(kivoui::core::AppContext& app, kivoui::WindowId window,
                                       kivoui::EntityId terminal_view_id);
  // A session of this window started sharing: a toast offers its link through a copy button.
  void offer_shared_session_link(kivoui::EntityId terminal_view_id, kivoui::core::ViewContext& cx);
  // Ends the share of that terminal view, wherever its window is; nothing when it is not shared.
  void stop_sharing_session(kivoui::EntityId terminal_view_id, kivoui::core::ViewContext& cx);
  bool share_session_menu_open() const { return share_session_menu_open_; }
  const std::vector<ShareMenuEntry>& share_session_menu() const { return share_session_menu_; }
  // Gives the keys to the focused pane of the active tab.
  void focus_active_tab_pane(kivoui::core::ViewContext& cx) const;

  // Where the tab bar goes: its row above the panes, floating over their top edge while the
  // pointer reveals it, or hidden (a strip along the top edge reveals it). Hidden only as the
  // decoration setting asks: always, or while the window is full screen.
  enum class TabBarDisplay : std::uint8_t { Inline, Overlay, Hidden };
  TabBarDisplay tab_bar_display(const kivoui::core::AppContext& app) const;
  static constexpr float tab_bar_reveal_height = 12;

  // The terminal font's size, a step up or down within the steps' range, or set outright; every
  // terminal view follows it.
  static constexpr float min_stepped_font_size = 5.0f, max_stepped_font_size = 25.0f, default_font_size = 13.0f;
  void change_font_size(float step, kivoui::core::ViewContext& cx);
  void write_font_size(float size, kivoui::core::ViewContext& cx);
  // Flips mouse reporting and says so in a toast, with the key that undoes it when one is bound.
  void toggle_mouse_reporting(kivoui::core::ViewContext& cx);
  void toggle_block_snackbar(kivoui::core::ViewContext& cx);
  // Enabled and Disabled swap; a choice the user never made is left alone.
  void toggle_notifications(kivoui::core::ViewContext& cx);
  template <class S>
  void toggle_debug_setting(kivoui::core::ViewContext& cx);
  void set_a11y_verbosity(settings::accessibility::AccessibilityVerbosity verbosity, kivoui::core::ViewContext& cx);
  void toggle_same_line_prompt(kivoui::core::ViewContext& cx);
  // The running program's path, quoted for the shell, and "--dump-debug-info" in the active
  // terminal's input (a new tab's when the focused pane is no terminal); nothing runs until Enter.
  void dump_debug_info(kivoui::core::ViewContext& cx);

  pane_group::WindowSnapshot snapshot(const kivoui::core::AppContext& app) const;
  const std::vector<TabData>& tabs() const { return tabs_; }
  std::size_t active_tab_index() const { return active_tab_index_; }
  const TabData& active_tab() const;
  // The active tab's title, which the window shows.
  const std::string& window_title() const { return window_title_; }
  // Hands the title to the platform window; the window's opener calls it once the window exists.
  void show_window_title(const kivoui::core::AppContext& app) const;

 private:
  void activate(std::size_t index, kivoui::core::ViewContext& cx);
  void update_window_title(kivoui::core::ViewContext& cx);
  void save_app(kivoui::core::ViewContext& cx);
  void on_rename_editor_event(const editor::view::EditorEvent& event, kivoui::core::ViewContext& cx);
  // The look of the workspace's menus, from the current theme.
  kivoui::ui_components::MenuStyle menu_style(const kivoui::core::AppContext& app, float width) const;
  kivoui::elements::ElementPtr with_tab_menu(kivoui::elements::ElementPtr content, const kivoui::core::AppContext& app) const;
  std::optional<std::size_t> tab_of(kivoui::EntityId pane_group) const;

  kivoui::WindowId window_;
  std::vector<TabData> tabs_;
  std::size_t active_tab_index_ = 0;
  std::string window_title_;
  std::optional<kivoui::core::ViewHandle<quit_warning::QuitWarningDialog>> close_warning_;
  std::optional<kivoui::core::ViewHandle<prompt_editor::PromptEditorModal>> prompt_editor_;
  bool prompt_editor_shown_ = false;
  std::optional<float> tab_hover_width_;
  bool tab_drag_in_progress_ = false;
  kivoui::elements::MouseStateHandle tab_bar_hover_state_;
  kivoui::elements::MouseStateHandle new_tab_button_state_;
  root_view::WindowControlStates window_control_states_;
  kivoui::fonts::FamilyId font_ = 0;
  std::optional<std::size_t> renaming_tab_index_;
  kivoui::core::ViewHandle<DismissibleToastStack> toast_stack_;
  kivoui::core::ViewHandle<DismissibleToastStack> update_toast_stack_;
  kivoui::core::ViewHandle<editor::view::EditorView> tab_rename_editor_;
  struct TabMenu {
    kivoui::Vec2 position = {};
    std::vector<TabMenuEntry> entries = {};
  };
  std::optional<TabMenu> tab_menu_;
  mutable kivoui::ui_components::MenuState tab_menu_state_;
  // The view that had the keys when the tab menu opened: it gets them back when an item is chosen.
  std::optional<kivoui::EntityId> keys_before_tab_menu_;
  kivoui::elements::ElementPtr with_share_session_menu(kivoui::elements::ElementPtr content,
                                                       const kivoui::core::AppContext& app) const;
  kivoui::elements::ElementPtr render_share_button(const kivoui::core::AppContext& app) const;
  std::vector<ShareMenuEntry> share_session_menu_;
  bool share_session_menu_open_ = false;
  kivoui::Vec2 share_session_menu_position_ = {};
  mutable kivoui::ui_components::MenuState share_session_menu_state_;
  kivoui::elements::MouseStateHandle share_button_state_;
  kivoui::elements::MouseStateHandle offline_indicator_state_;
};

}  // namespace kivo::workspace
