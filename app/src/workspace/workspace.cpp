/*
 * Runs one window's tabs: an ordered list of pane groups, the index of the active one, and the
 * overlays above them. Commands arrive in handle_action and pane group events in
 * handle_pane_group_event; both go through shared methods that keep the index, focus, window title
 * and saved state in step. A close may first have to ask the user, so work that waits holds ids
 * instead of indices and is looked up again when it runs. Rendering, the keymap context and the
 * snapshot read this state without changing it.
 */
#include "workspace/workspace.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "app_services/uri/uri.h"
#include "appearance/terminal_font.h"
#include "channel/state.h"
#include "elements/event_handler.h"
#include "elements/container.h"
#include "elements/empty.h"
#include "elements/flex/flex.h"
#include "elements/save_position.h"
#include "elements/size_elements.h"
#include "elements/stack/stack.h"
#include "pane_group/start_directory.h"
#include "errors/report_error.h"
#include "fatal.h"
#include "log.h"
#include "presenter/presenter.h"
#include "platform/window_manager.h"
#include "features/feature_flag.h"
#include "semantic_selection/semantic_selection.h"
#include "settings/accessibility.h"
#include "settings/ai.h"
#include "settings/cloud_preferences.h"
#include "settings/input.h"
#include "settings/debug.h"
#include "context_chips/prompt.h"
#include "workspace/network_status.h"
#include "settings/alias_expansion.h"
#include "settings/alt_screen_reporting.h"
#include "settings/block_list.h"
#include "settings/block_visibility.h"
#include "settings/code.h"
#include "settings/editor.h"
#include "settings/font.h"
#include "settings/general_settings.h"
#include "settings/input_mode.h"
#include "settings/gpu.h"
#include "settings/input.h"
#include "settings/keys_settings.h"
#include "settings/kivoify_settings.h"
#include "settings/ligature_settings.h"
#include "settings/pane.h"
#include "settings/privacy.h"
#include "settings/safe_mode_settings.h"
#include "settings/selection.h"
#include "settings/session_settings.h"
#include "settings/ssh.h"
#include "settings/tab_settings.h"
#include "settings/theme.h"
#include "themes/built_in_themes.h"
#include "ui/theme/theme_colors.h"
#include "windowing/native/native_window.h"
#include "pane_group/terminal_pane.h"
#include "terminal/shared_session/manager.h"
#include "terminal/view/terminal_view.h"
#include "terminal/input/input.h"
#include "terminal/model/session/session_info.h"
#include "terminal/shell/quote.h"
#include "util/windows_util.h"
// After the terminal view: its headers name kivo::settings from inside kivo::terminal.
#include "settings/terminal_settings.h"
#include "workspace/active_session.h"
#include "workspace/global_actions.h"
#include "workspace/undo_close_stack.h"

namespace kivo::workspace {
namespace {

using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using pane_group::PaneGroup;
using pane_group::PaneGroupEvent;

auto logger() { return kivo::log::get("kivo::workspace::view"); }

// Flips the boolean setting S of the group G, when the group is registered.
template <class G, class S>
void toggle_in(ViewContext& cx);

// Merges several lambdas into one callable for std::visit. A visit without a catch-all lambda
// fails to compile when an alternative has no handler; one that ends in `const auto&` lets unnamed
// alternatives pass.
template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace

// The name comes from the variant's index, and the details come from whichever fields the
// alternative has, found by name at compile time. CloseTab with index 2 reads "CloseTab(2)", and a
// new alternative with an `index` field gets the same form without a change here.
std::string WorkspaceAction::debug() const {
  // The order must match the alternatives of Value. The static_assert below catches a missing or
  // an extra name, but not two names that have changed places.
  static constexpr const char* names[] = {
      "ActivateTab",        "ActivatePrevTab",   "ActivateNextTab",   "ActivateLastTab",
      "CyclePrevSession",   "CycleNextSession",  "MoveActiveTabLeft", "MoveActiveTabRight",
      "MoveTabLeft",        "MoveTabRight",      "CloseTab",          "CloseActiveTab",
      "CloseOtherTabs",     "CloseNonActiveTabs", "CloseTabsRight",   "CloseTabsRightActiveTab",
      "AddTab",             "ActivateTabByNumber", "AddWindow",       "CloseWindow",
      "TabHoverWidthStart", "TabHoverWidthEnd", "StartTabDrag",   "DragTab",
      "DropTab",            "ToggleTabColor",  "RenameTab",      "RenameActiveTab",
      "ResetTabName",       "ReopenClosedSession", "ToggleTabRightClickMenu",
      "CloseTabRightClickMenu", "IncreaseFontSize", "DecreaseFontSize", "ResetFontSize",
      "ToggleMouseReporting", "ToggleScrollReporting", "ToggleFocusReporting", "ToggleBlockSnackbar",
      "ToggleNotifications", "TerminateApp", "ShareSessionInNewTab", "OpenShareSessionMenu",
      "ShareSessionMenuItemSelected", "CloseShareSessionMenu", "ToggleRecordingMode", "ToggleShowMemoryStats",
      "ToggleInBandGenerators", "ToggleDebugNetworkStatus", "SetA11yVerbosityLevel", "ToggleKivoSameLinePrompt",
      "Crash",              "Panic",             "DumpDebugInfo",
      "ToggleErrorUnderlining", "ToggleSyntaxHighlighting"};
  static_assert(std::size(names) == std::variant_size_v<Value>);
  std::string text = names[value.index()];
  std::visit(
      [&](const auto& v) {
        if constexpr (requires { v.index; }) text += "(" + std::to_string(v.index) + ")";
        if constexpr (requires { v.number; }) text += "(" + std::to_string(v.number) + ")";
        // Colour is tested before tab_index because a colour action has both fields, and the else
        // branch keeps the index from being printed twice. Colour 1 on tab 2 reads "{ color: Red,
        // tab_index: 2 }", and a colour of 8 or more reads "None".
        if constexpr (requires { v.color; }) {
          static constexpr const char* colors[] = {"Black", "Red",     "Green", "Yellow",
                                                   "Blue",  "Magenta", "Cyan",  "White"};
          text += std::string(" { color: ") + (v.color < 8 ? colors[v.color] : "None") +
                  ", tab_index: " + std::to_string(v.tab_index) + " }";
        } else if constexpr (requires { v.tab_index; }) {
          text += " { tab_index: " + std::to_string(v.tab_index) + ", .. }";
        }
        if constexpr (requires { v.width; }) {
          // A whole number still reads as a float: "120.0".
          std::string width = fmt::format("{}", v.width);
          // The letters catch forms that must not get a suffix: an exponent such as "1e+20", "nan"
          // and "inf". A plain "120" has none of these characters and becomes "120.0".
          if (width.find_first_of(".eni") == std::string::npos) width += ".0";
          text += " { width: " + width + " }";
        }
      },
      value);
  return text;
}

// Toast stacks, subscriptions and the rename editor are set up before the first tab, because
// inserting a tab already activates it, which moves the focus and sets the title. Each kind of
// source creates at least one tab, and render and active_tab rely on that from then on.
Workspace::Workspace(WindowOpenSource source, ViewContext& cx)
    : window_(cx.window_id()), font_(appearance::terminal_font_family(cx.app)) {
  // Toasts posted for this window anywhere in the app show in its general stack.
  toast_stack_ = cx.app.add_view<DismissibleToastStack>(
      window_, [&](ViewContext& tcx) { return DismissibleToastStack(std::chrono::seconds(4), font_, tcx); });
  update_toast_stack_ = cx.app.add_view<DismissibleToastStack>(
      window_, [&](ViewContext& tcx) { return DismissibleToastStack(std::chrono::seconds(4), font_, tcx); });
  // The toasts' layer is drawn only while a stack holds toasts: every change of a stack repaints
  // the workspace, or a toast posted from elsewhere would wait for its next repaint.
  for (const auto stack : {toast_stack_.id(), update_toast_stack_.id()})
    cx.observe<Workspace>(stack, [](Workspace&, kivoui::EntityId, ViewContext& wcx) { wcx.notify(); });
  // Registered before the lookup below, since a workspace may be the first in the app to need the
  // post box.
  ToastStack::register_singleton(cx.app);
  cx.subscribe_to<Workspace, ToastStack::Event>(
      cx.app.get_singleton_model<ToastStack>().id(), [](Workspace& w, const ToastStack::Event& event, ViewContext& wcx) {
        // All workspaces listen to the same post box, so each one picks out the toasts meant for
        // its own window.
        if (event.window != w.window_) return;
        wcx.app.update_view(w.toast_stack_, [&](DismissibleToastStack& stack, ViewContext& scx) {
          if (event.persistent) {
            stack.add_persistent_toast(event.toast, scx);
          } else {
            stack.add_toast(event.toast, scx);
          }
        });
      });
  // The tab bar's Share button shows whether anything is shared; an open share menu is rebuilt
  // by its next opening.
  terminal::shared_session::Manager::register_singleton(cx.app);
  cx.subscribe<Workspace, terminal::shared_session::Manager::Event>(
      cx.app.get_singleton_model<terminal::shared_session::Manager>(),
      [](Workspace& w, const terminal::shared_session::Manager::Event& event, ViewContext& wcx) {
        using Kind = terminal::shared_session::Manager::Event::Kind;
        // A share that starts in another window just repaints this one, whose Share button depends
        // on the app-wide state. The link is offered by the workspace of the window where sharing
        // began, so the user sees the offer once.
        if (event.kind == Kind::StartedSharing && event.window == w.window_) w.offer_shared_session_link(event.view, wcx);
        wcx.notify();
      });
  // The bar shows the Share button online and the offline mark otherwise.
  cx.subscribe<Workspace, NetworkStatus::Event>(NetworkStatus::get(cx.app),
                                                [](Workspace&, const NetworkStatus::Event&, ViewContext& wcx) { wcx.notify(); });
  // The decoration setting decides whether the tab bar is laid out, floats or hides.
  if (cx.app.has_singleton_model<tab_settings::TabSettings>()) {
    cx.subscribe<Workspace, tab_settings::TabSettings::Event>(
        cx.app.get_singleton_model<tab_settings::TabSettings>(),
        [](Workspace&, const tab_settings::TabSettings::Event&, ViewContext& wcx) { wcx.notify(); });
  }
  // The window going full screen or back decides whether a bar set to hide in full screen shows;
  // nothing else repaints the workspace then.
  cx.subscribe<Workspace, kivoui::platform::WindowManager::Event>(
      cx.app.get_singleton_model<kivoui::platform::WindowManager>(),
      [](Workspace&, const kivoui::platform::WindowManager::Event& event, ViewContext& wcx) {
        // Comparing the old state with the new one limits the repaint to an actual change of full
        // screen.
        if (event.old_state.active_window_fullscreen != event.new_state.active_window_fullscreen) wcx.notify();
      });
  // The choice between the shell's prompt and the built-in one reaches the shells of every tab.
  if (cx.app.has_singleton_model<settings::SessionSettings>()) {
    cx.subscribe<Workspace, settings::SessionSettings::Event>(
        cx.app.get_singleton_model<settings::SessionSettings>(),
        [](Workspace& w, const settings::SessionSettings::Event& event, ViewContext& wcx) {
          if (!event.is<settings::HonorPS1>()) return;
          // The value is read once, outside the loop, so the tabs are all given the same mode.
          const bool honor = settings::chosen_honor_ps1(wcx.app);
          for (const auto& tab : w.tabs_) wcx.app.read_view(tab.pane_group).apply_prompt_mode(honor, wcx.app);
        });
  }
  // One editor serves every rename; it shows in the bar only while a tab is being renamed.
  editor::view::EditorViewOptions options;
  options.font_family = font_;
  options.font_size = 12;
  options.single_line = true;
  // Tab, the arrows and the page keys move in the field.
  options.navigation_mode = 2;
  // start_tab_rename fills the field with the present title, so typing straight away replaces the
  // whole name.
  options.select_all_on_focus = true;
  options.replace_line_breaks_on_paste = true;
  options.vim_handles_escape = false;
  tab_rename_editor_ = cx.app.add_view<editor::view::EditorView>(
      window_, [&](ViewContext& ecx) { return editor::view::EditorView(options, ecx); });
  // One subscription lasts as long as the workspace. Events that come while no tab is being
  // renamed are dropped at the top of on_rename_editor_event.
  cx.subscribe_to<Workspace, editor::view::EditorEvent>(
      tab_rename_editor_.id(),
      [](Workspace& w, const editor::view::EditorEvent& event, ViewContext& wcx) { w.on_rename_editor_event(event, wcx); });
  std::visit(Overloaded{
                 [&](const WindowOpenSource::Default& d) {
                   // Calls insert_tab directly because add_tab has no parameter for the shell that
                   // a default window may name.
                   insert_tab({pane_group::InitialPanes::NewSession{std::nullopt, d.shell}}, std::nullopt, cx);
                 },
                 [&](const WindowOpenSource::Directory& d) { add_tab(d.path, cx); },
                 [&](const WindowOpenSource::Restored& restored) {
                   const auto& saved = restored.snapshot;
                   for (const auto& tab : saved.tabs) {
                     // insert_tab makes each new tab active, so the next one lands right after it.
                     // That keeps the saved order under either placement setting: tabs A, B and C
                     // take indices 0, 1 and 2.
                     std::size_t at = insert_tab({pane_group::InitialPanes::Restore{tab.root}}, tab.custom_title, cx);
                     // Colours 0 to 7 are real ones and 8 means none, so a larger saved number is
                     // read as none.
                     tabs_[at].color = tab.color <= 8 ? tab.color : 8;
                   }
                   // A snapshot without tabs still gives the window one to show.
                   if (tabs_.empty()) add_tab(std::nullopt, cx);
                   // A saved index past the restored tabs names the last one.
                   activate(std::min(saved.active_tab_index, tabs_.size() - 1), cx);
                 },
                 [&](const WindowOpenSource::JoinSharedSession& join) {
                   insert_tab({pane_group::InitialPanes::JoinSharedSession{join.session_id}}, std::nullopt, cx);
                 },
             },
             source.value);
}

// An index out of range ends the program, so callers that may run while there are no tabs check
// first, as focus_active_tab and active_terminal_pane do. The reference points into tabs_ and must
// not be kept across an insert, an erase or a swap.
const TabData& Workspace::active_tab() const {
  if (active_tab_index_ >= tabs_.size()) kivo::fatal("Active tab index entry should exist");
  return tabs_[active_tab_index_];
}

// Turns a pane group's id, which stays the same as tabs move, into its present index. An empty
// result means the group is not in this window's list, which is also the case for a closed tab
// held for reopening.
std::optional<std::size_t> Workspace::tab_of(kivoui::EntityId pane_group) const {
  for (std::size_t i = 0; i < tabs_.size(); ++i)
    if (tabs_[i].pane_group.id() == pane_group) return i;
  return std::nullopt;
}

// ---- Tabs ----

std::size_t Workspace::add_tab(std::optional<std::string> directory, ViewContext& cx) {
  return insert_tab({pane_group::InitialPanes::NewSession{std::move(directory), std::nullopt}}, std::nullopt, cx);
}

// The directory is worked out from the session that is active now, before the new tab exists. Once
// insert_tab has run, the active session would be the new tab's own.
std::size_t Workspace::add_new_session_tab(ViewContext& cx) {
  return add_tab(pane_group::new_session_directory(cx.app, pane_group::WorkingDirectorySource::Tab,
                                                   active_session_directory(cx.app)),
                 cx);
}

// Wraps the initial panes in a new pane group, listens to it, places it and makes it active. The
// callback moves `initial` and the title into the group, so it can serve for one construction and
// no more.
std::size_t Workspace::insert_tab(pane_group::InitialPanes initial, std::optional<std::string> custom_title,
                                  ViewContext& cx) {
  auto group = cx.app.add_view<PaneGroup>(
      window_, [&](ViewContext& gcx) { return PaneGroup(std::move(initial), std::move(custom_title), gcx); });
  // The handler remembers the group by id. An index stored here would name the wrong tab after the
  // first move or close.
  cx.subscribe_to<Workspace, PaneGroupEvent>(
      group.id(), [id = group.id()](Workspace& w, const PaneGroupEvent& event, ViewContext& wcx) {
        w.handle_pane_group_event(id, event, wcx);
      });
  // New tabs go right after the active one, or at the end when the user chose so.
  bool at_end = cx.app.has_singleton_model<tab_settings::TabSettings>() &&
                cx.app.read_model(cx.app.get_singleton_model<tab_settings::TabSettings>())
                        .get<tab_settings::NewTabPlacementSetting>() == tab_settings::NewTabPlacement::AfterAllTabs;
  // With four tabs and tab 1 active, the new tab goes to index 2, or to 4 when new tabs go last.
  // Without tabs the active index means nothing, so the first one goes to 0.
  std::size_t at = tabs_.empty() || at_end ? tabs_.size() : active_tab_index_ + 1;
  tabs_.insert(tabs_.begin() + static_cast<std::ptrdiff_t>(at), TabData{std::move(group), 8, {}, {}, {}});
  // No save is asked for here, unlike in add_tab_with_pane. For the AddTab command it follows at
  // the end of handle_action.
  activate(at, cx);
  return at;
}

// Builds a tab around a pane that is already running, such as one dropped on the tab bar. The
// caller must have taken the pane out of its old group first. InitialPanes::Given carries a shared
// pointer, so the pane is moved to the heap before it is handed over.
std::size_t Workspace::add_tab_with_pane(pane_group::Pane pane, std::size_t index, ViewContext& cx) {
  auto shared = std::make_shared<pane_group::Pane>(std::move(pane));
  auto group = cx.app.add_view<PaneGroup>(window_, [&](ViewContext& gcx) {
    return PaneGroup({pane_group::InitialPanes::Given{std::move(shared)}}, std::nullopt, gcx);
  });
  cx.subscribe_to<Workspace, PaneGroupEvent>(
      group.id(), [id = group.id()](Workspace& w, const PaneGroupEvent& event, ViewContext& wcx) {
        w.handle_pane_group_event(id, event, wcx);
      });
  // A place past the end means last: index 5 with three tabs becomes 3.
  const std::size_t at = std::min(index, tabs_.size());
  tabs_.insert(tabs_.begin() + static_cast<std::ptrdiff_t>(at), TabData{std::move(group), 8, {}, {}, {}});
  activate(at, cx);
  // A pane drop arrives as a pane group event and so does not pass the save at the end of
  // handle_action.
  save_app(cx);
  return at;
}

void Workspace::focus_active_tab(ViewContext& cx) const {
  if (active_tab_index_ < tabs_.size()) cx.focus(active_tab().pane_group.id());
}

// Goes by the group's active session, while focused_terminal goes by the focused pane, so the two
// can differ when another kind of pane has the focus. The pointer belongs to the pane group: use
// it at once and don't hold it across a change of panes.
const pane_group::Pane* Workspace::active_terminal_pane(const kivoui::core::AppContext& app) const {
  if (active_tab_index_ >= tabs_.size()) return nullptr;
  const PaneGroup& group = app.read_view(active_tab().pane_group);
  const auto session = group.active_session();
  return session ? group.pane(pane_group::PaneId{pane_group::PaneType::Terminal, *session}) : nullptr;
}

// A window without tabs, a tab without a session and a session whose directory is unknown give the
// same empty answer.
std::optional<std::string> Workspace::active_session_directory(const kivoui::core::AppContext& app) const {
  const pane_group::Pane* pane = active_terminal_pane(app);
  return pane ? pane->content->current_directory(app) : std::nullopt;
}

// Publishes this window's session and its directory to the app-wide ActiveSession. When the active
// tab has no terminal session it returns early, and what was published last for this window stays
// in place.
void Workspace::sync_active_session(ViewContext& cx) const {
  const pane_group::Pane* pane = active_terminal_pane(cx.app);
  if (!pane) return;
  const auto session = cx.app.read_view(active_tab().pane_group).active_session();
  auto directory = pane->content->current_directory(cx.app);
  ActiveSession::register_singleton(cx.app);
  cx.app.update_model(cx.app.get_singleton_model<ActiveSession>(),
                      [&](ActiveSession& active, kivoui::core::ModelContext<ActiveSession>& mc) {
                        // `session` has a value here: active_terminal_pane found its pane through
                        // the same active_session call and would have returned null otherwise.
                        active.set_for_window(window_, session, std::move(directory), *session, mc);
                      });
}

// Makes a tab current together with what follows from that. The index is stored unchecked, so it
// must name an existing tab; set_active_tab is the way in for an index that may be out of range.
void Workspace::activate(std::size_t index, ViewContext& cx) {
  // Stored first because the three calls below find their tab through this index.
  active_tab_index_ = index;
  sync_active_session(cx);
  focus_active_tab(cx);
  update_window_title(cx);
  cx.notify();
}

// An index past the end keeps the current tab and just repaints. Asking for tab number 9 in a
// window with three tabs comes here as index 8 and changes nothing.
void Workspace::set_active_tab(std::size_t index, ViewContext& cx) {
  if (index < tabs_.size()) {
    activate(index, cx);
  } else {
    cx.notify();
  }
}

// Returns false, with nothing changed, when the group is not in this window or no longer has the
// pane. True means the tab is active and the focus has been asked for.
bool Workspace::show_pane(const pane_group::PaneViewLocator& locator, ViewContext& cx) {
  const auto tab = tab_of(locator.pane_group_id);
  if (!tab || !cx.app.read_view(tabs_[*tab].pane_group).pane(locator.pane_id)) return false;
  // The tab comes before the pane: activate focuses the pane group as a whole, and the request for
  // the single pane has to follow it to win.
  activate(*tab, cx);
  cx.app.update_view(tabs_[*tab].pane_group, [&](PaneGroup& group, ViewContext& gcx) {
    if (!group.focus_pane_and_record(locator.pane_id, gcx)) group.focus(gcx);
  });
  return true;
}

// A move is a swap with the neighbour, so one call shifts the tab by one place. A tab at the end
// it would move towards stays put.
void Workspace::move_tab(std::size_t index, bool to_right, ViewContext& cx) {
  if (index >= tabs_.size() || (to_right && index + 1 >= tabs_.size()) || (!to_right && index == 0)) return;
  std::size_t target = to_right ? index + 1 : index - 1;
  std::swap(tabs_[index], tabs_[target]);
  // The active index follows its tab and not its position. Moving active tab 1 to the right makes
  // the index 2; moving tab 1 to the right while tab 2 is active makes it 1. The same tab stays
  // current, so activate is not needed.
  if (active_tab_index_ == index) {
    active_tab_index_ = target;
  } else if (active_tab_index_ == target) {
    active_tab_index_ = index;
  }
  cx.notify();
}

namespace {

// One tab's part of a close warning: its running commands and its live shares.
void count_tab(quit_warning::QuitWarningSummary& summary, const PaneGroup& group, const AppContext& app) {
  const std::uint32_t running = group.running_processes(app);
  summary.running_processes += running;
  // Only tabs with a running command are counted. A tab that has nothing but a live share adds to
  // shared_sessions and leaves `tabs` as it was.
  if (running > 0) ++summary.tabs;
  summary.shared_sessions += group.shared_sessions(app);
}

}  // namespace

// Returns true when the close went ahead and false when a dialog was shown instead, in which case
// no tab has closed yet. Confirming comes back in here with skip_warning set, so no second
// question follows. The indices may repeat or be out of range.
bool Workspace::close_tab_with_warning(std::vector<std::size_t> indices, bool skip_warning, ViewContext& cx) {
  if (!skip_warning) {
    quit_warning::QuitWarningSummary summary;
    summary.scope = quit_warning::QuitWarningScope::Tab;
    // Keeps a repeated index from counting a tab's commands twice, and an index out of range from
    // reading a tab that isn't there. With three tabs, {1, 1, 9} is counted as tab 1 alone.
    std::vector<std::size_t> seen;
    for (std::size_t index : indices) {
      if (index >= tabs_.size() || std::find(seen.begin(), seen.end(), index) != seen.end()) continue;
      seen.push_back(index);
      count_tab(summary, cx.app.read_view(tabs_[index].pane_group), cx.app);
    }
    summary.tabs_closing = static_cast<std::uint32_t>(seen.size());
    // The tabs all belong to this window, so the number of windows with running commands is one or
    // zero.
    if (summary.tabs > 0) summary.windows = 1;
    // Tabs are named by their pane groups: the indices may have moved before the answer, which
    // arrives inside this workspace's own update; the close runs after it.
    std::vector<kivoui::EntityId> groups;
    for (std::size_t index : seen) groups.push_back(tabs_[index].pane_group.id());
    auto close_later = [window = window_, workspace = cx.view_id(), groups](AppContext& app) {
      app.foreground().post([weak = app.weak_self(), window, workspace, groups] {
        // The dialog may be answered much later. If the app, the window or this workspace has gone
        // by then, the answer closes nothing.
        auto cell = weak.lock();
        if (!cell) return;
        auto guard = cell->borrow_mut();
        auto& later = *guard;
        auto handle = later.view_handle<Workspace>(window, workspace);
        if (!handle) return;
        later.update_view(*handle, [&](Workspace& w, ViewContext& wcx) {
          // The present indices are looked up from the group ids. A group that stood at 3 may be
          // at 1 by now, and one that was closed while the dialog was open drops out.
          std::vector<std::size_t> now;
          for (auto group : groups)
            if (auto tab = w.tab_of(group)) now.push_back(*tab);
          w.close_tab_with_warning(std::move(now), true, wcx);
        });
      });
    };
    // A live share is asked about as a shared pane's close is, while the session settings say so
    // (a window's only tab closes the window, which warns on its own).
    const bool confirm_shares =
        tabs_.size() > 1 && summary.shared_sessions > 0 &&
        kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::CreatingSharedSessions) &&
        cx.app.read_model(cx.app.get_singleton_model<settings::SessionSettings>()).get<settings::ShouldConfirmCloseSession>();
    // The question about shares comes before the one about running commands and returns, so at
    // most one dialog is shown for a close. It carries its own setting, because a different
    // preference governs it.
    if (confirm_shares) {
      quit_warning::QuitWarning warning;
      // The running commands are named too: confirming closes without a second question.
      warning.summary = summary;
      warning.setting = quit_warning::QuitWarningSetting::ShouldConfirmCloseSession;
      warning.on_confirm = std::move(close_later);
      show_close_warning_dialog(std::move(warning), cx);
      return false;
    }
    // GeneralSettings must be registered by now, since the value is read without asking whether
    // the group exists.
    bool setting = cx.app.read_model(cx.app.get_singleton_model<terminal::general_settings::GeneralSettings>())
                       .get<terminal::general_settings::ShowWarningBeforeQuitting>();
    // The integration driver closes busy tabs unasked, but never in a release build.
    bool driver_skips = false;
#ifndef NDEBUG
    driver_skips = kivo_core::channel::ChannelState::channel() == kivo_core::channel::Channel::Integration;
#endif
    if (quit_warning::should_warn(summary, setting) && !driver_skips) {
      logger()->info("Displaying unsaved changes warning for tabs");
      quit_warning::QuitWarning warning;
      warning.summary = summary;
      warning.on_confirm = std::move(close_later);
      show_close_warning_dialog(std::move(warning), cx);
      return false;
    }
  }
  // The list is passed on unfiltered: close_tabs drops repeats, and remove_tab refuses an index
  // that is out of range.
  close_tabs(std::move(indices), cx);
  return true;
}

void Workspace::close_shared_session(kivoui::EntityId pane_group, pane_group::PaneId pane, ViewContext& cx) {
  // The viewers are told the share ended before the pane goes. Only ids are kept: a tab gone
  // before the answer makes confirming do nothing.
  auto close = [window = window_, pane_group, pane](AppContext& app) {
    auto group = app.view_handle<PaneGroup>(window, pane_group);
    if (!group) return;
    app.update_view(*group, [&](PaneGroup& g, ViewContext& gcx) {
      g.stop_sharing(pane, gcx);
      g.remove_pane(pane, gcx);
    });
  };
  const bool confirm = cx.app.read_model(cx.app.get_singleton_model<settings::SessionSettings>())
                           .get<settings::ShouldConfirmCloseSession>();
  // Without a question the close runs inside this call. Otherwise the dialog's event handler runs
  // the same closure once the user has agreed.
  if (!confirm) return close(cx.app);
  quit_warning::QuitWarning warning;
  warning.summary.scope = quit_warning::QuitWarningScope::Pane;
  warning.summary.shared_sessions = 1;
  warning.setting = quit_warning::QuitWarningSetting::ShouldConfirmCloseSession;
  warning.on_confirm = std::move(close);
  show_close_warning_dialog(std::move(warning), cx);
}

// Counts as the tab warning does, but over the whole window. A window where nothing runs reports
// zero tabs and zero windows, while its live shares are still counted.
quit_warning::QuitWarningSummary Workspace::running_summary(const kivoui::core::AppContext& app,
                                                            quit_warning::QuitWarningScope scope) const {
  quit_warning::QuitWarningSummary summary;
  summary.scope = scope;
  for (const auto& tab : tabs_) count_tab(summary, app.read_view(tab.pane_group), app);
  if (summary.tabs > 0) summary.windows = 1;
  return summary;
}

// The window closes as a whole; its tabs are not removed one by one. Whether or not a question is
// asked, the same closure does the closing.
void Workspace::close_window_with_warning(bool skip_warning, ViewContext& cx) {
  const auto summary = running_summary(cx.app, quit_warning::QuitWarningScope::Window);
  bool setting = cx.app.read_model(cx.app.get_singleton_model<terminal::general_settings::GeneralSettings>())
                     .get<terminal::general_settings::ShowWarningBeforeQuitting>();
  bool driver_skips = false;
#ifndef NDEBUG
  driver_skips = kivo_core::channel::ChannelState::channel() == kivo_core::channel::Channel::Integration;
#endif
  // Runs after the current update: the save reads this workspace.
  auto close = [window = window_, workspace = cx.view_id()](AppContext& app) {
    app.foreground().post([weak = app.weak_self(), window, workspace] {
      auto cell = weak.lock();
      if (!cell) return;
      auto guard = cell->borrow_mut();
      // A window held for reopening is out of sight: nobody may go on watching or typing in it.
      if (auto handle = guard->view_handle<Workspace>(window, workspace)) {
        guard->update_view(*handle, [](Workspace& w, ViewContext& wcx) {
          for (const auto& tab : w.tabs_)
            wcx.app.update_view(tab.pane_group, [](PaneGroup& g, ViewContext& gcx) { g.stop_all_sharing(gcx); });
        });
      }
      // The save has to see the window while it is still open. Then the tabs held from it are
      // dropped, since they would have no workspace to return to, and after that the window
      // closes.
      save_app_state_now(*guard);
      UndoCloseStack::discard_window(*guard, window);
      guard->close_window(window);
    });
  };
  if (!skip_warning && quit_warning::should_warn(summary, setting) && !driver_skips) {
    logger()->info("Displaying unsaved changes warning for window");
    quit_warning::QuitWarning warning;
    warning.summary = summary;
    warning.on_confirm = close;
    show_close_warning_dialog(std::move(warning), cx);
    return;
  }
  // Even here the window is still open when this method returns, because the closure only posts
  // its work.
  close(cx.app);
}

// Picking the colour a tab already has clears it: 1 on a tab coloured 1 gives 8, which means none,
// while 1 on a tab coloured 4 gives 1. Colours above 7 are ignored, so 8 cannot be set directly.
void Workspace::toggle_tab_color(std::size_t index, std::uint8_t color, ViewContext& cx) {
  if (index >= tabs_.size()) {
    logger()->warn("Not toggling tab color: index was {} but len is {}", index, tabs_.size());
    return;
  }
  if (color > 7) return;
  tabs_[index].color = tabs_[index].color == color ? 8 : color;
  cx.notify();
}

// Called again and again during a drag, with the tab's present index and the rectangle it is
// dragged to. One call swaps it with at most one neighbour, so a long drag crosses several tabs in
// several calls.
void Workspace::handle_tab_drag(std::size_t index, kivoui::Rect dragged, ViewContext& cx) {
  if (index >= tabs_.size()) return;
  auto presenter = cx.app.presenter(window_);
  if (!presenter) return;
  // The neighbours' places are those of the last paint. A neighbour that has not been painted has
  // no place to compare with and is not swapped.
  const auto& positions = presenter->borrow()->position_cache();
  auto painted = [&](std::size_t i) { return positions.get(std::string(tab_position_prefix) + std::to_string(i)); };
  // The middle of the dragged tab decides. Dragged to 100 to 200, its centre is 150: it goes left
  // if the left neighbour ends beyond 150, or right if the right neighbour starts before 150. The
  // left side is tried first.
  const float centre = (dragged.min.x + dragged.max.x) / 2;
  std::optional<std::size_t> target;
  if (auto left = index > 0 ? painted(index - 1) : std::nullopt; left && left->max.x > centre) {
    target = index - 1;
  } else if (auto right = index + 1 < tabs_.size() ? painted(index + 1) : std::nullopt;
             right && centre > right->min.x) {
    target = index + 1;
  }
  if (!target) return;
  std::swap(tabs_[index], tabs_[*target]);
  // As in move_tab, the index moves along with the active tab, so the drag does not change which
  // tab is shown.
  if (active_tab_index_ == index) {
    active_tab_index_ = *target;
  } else if (active_tab_index_ == *target) {
    active_tab_index_ = index;
  }
  cx.notify();
}

void Workspace::close_tabs(std::vector<std::size_t> indices, ViewContext& cx) {
  // A rename in progress ends unsaved: its tab may be among those that go.
  cancel_tab_rename(cx);
  // Largest first, so that each removal leaves the smaller indices valid; a repeated index is one tab.
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  // When the list names all tabs, the last removal finds a single tab left and closes the window
  // instead.
  for (auto it = indices.rbegin(); it != indices.rend(); ++it) remove_tab(*it, cx);
}

// A tab leaves in one of three ways. The window's last tab takes the window with it; a tab closed
// with record_undo goes to the undo stack, if there is one, with its shells running; any other has
// its sessions ended now.
void Workspace::remove_tab(std::size_t index, ViewContext& cx, bool record_undo) {
  if (index >= tabs_.size()) {
    logger()->error("Trying to remove a tab with an invalid index!");
    return;
  }
  // A tab held for reopening is out of sight: its shares end now, not when it is let go.
  cx.app.update_view(tabs_[index].pane_group, [](PaneGroup& g, ViewContext& gcx) { g.stop_all_sharing(gcx); });
  if (tabs_.size() == 1) {
    // The window's last tab: the window goes, with the workspace and its tab. Posted, because
    // the window cannot close while one of its views is being updated.
    cx.app.foreground().post([weak = cx.app.weak_self(), window = window_, record_undo] {
      auto cell = weak.lock();
      if (!cell) return;
      auto guard = cell->borrow_mut();
      // Saved with this window still in it: a write waiting for its half second would find none.
      save_app_state_now(*guard);
      // This call lets go of tabs held from this window. The window itself can be held only once
      // it has closed, which is why the call further down has to follow close_window.
      UndoCloseStack::discard_window(*guard, window);
      guard->close_window(window);
      // A window whose last shell ended has nothing left to reopen.
      if (!record_undo) UndoCloseStack::discard_window(*guard, window);
    });
    // The tab stays in tabs_ until the posted work runs, so the save still finds it and active_tab
    // has something to return if the window is drawn before then.
    return;
  }
  // Moved out before the erase, so that the pane group's handle lives on in `closed` until its
  // fate is settled below.
  TabData closed = std::move(tabs_[index]);
  tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(index));
  if (!record_undo || !cx.app.has_singleton_model<UndoCloseStack>()) {
    end_closed_tab(closed, cx.app);
  } else {
    // The stack keeps the tab, its shells still running, until it is reopened or its time is up;
    // what the user closed is no longer shown to anyone they shared it with.
    cx.app.update_view(closed.pane_group, [](PaneGroup& group, ViewContext& gcx) { group.stop_all_sharing(gcx); });
    ClosedTab entry;
    entry.window = window_;
    // take_last and reopen_last find the way back through this pair of ids. A tab does not return
    // to any other workspace.
    entry.workspace = cx.view_id();
    entry.index = index;
    entry.tab = std::move(closed);
    // The pointer state is reset so that a reopened tab does not come back looking as it did when
    // its close button was clicked.
    entry.tab.mouse_state = {};
    entry.tab.close_button_state = {};
    cx.app.update_model(cx.app.get_singleton_model<UndoCloseStack>(),
                        [&](UndoCloseStack& stack, kivoui::core::ModelContext<UndoCloseStack>& mc) {
                          stack.push(std::move(entry), mc);
                        });
  }
  // With three tabs and the last one active, closing it activates index 1. Closing an active first
  // tab keeps index 0, which now names its right neighbour. An active tab to the right of the
  // closed one keeps its focus and just has its index lowered.
  if (index == active_tab_index_) {
    activate(std::min(index, tabs_.size() - 1), cx);
  } else if (index < active_tab_index_) {
    --active_tab_index_;
  }
  cx.notify();
  // A tab whose shell ended goes from the saved windows too, not only at the next change.
  save_app(cx);
}

// ---- The tab's menu ----

std::vector<Workspace::TabMenuEntry> Workspace::tab_menu_items(std::size_t index, const AppContext& app) const {
  using A = WorkspaceAction;
  // Each entry carries a ready action with the index as it is now. That holds while the menu is
  // open, because the next command closes the menu before it can change the tabs.
  std::vector<TabMenuEntry> entries;
  if (index >= tabs_.size()) return entries;
  const auto item = [&](std::string label, A action, std::string_view binding = {}) {
    std::string shortcut;
    if (!binding.empty()) shortcut = terminal::view::keystroke_label(app.keymap().keymap(), binding);
    entries.push_back({std::move(label), std::move(shortcut), false, std::move(action)});
  };
  // An entry left at its defaults is a separator; `item` passes false in the third place to mark a
  // real one.
  const auto separator = [&] { entries.push_back({}); };
  const std::size_t n = tabs_.size();
  item("Rename tab", A(A::RenameTab{index}));
  if (app.read_view(tabs_[index].pane_group).custom_title()) item("Reset tab name", A(A::ResetTabName{index}));
  if (n > 1) {
    separator();
    // The first tab gets no move to the left and the last none to the right. For a single tab this
    // group is left out together with its separator, so no two separators meet.
    if (index + 1 < n) item("Move tab right", A(A::MoveTabRight{index}));
    if (index > 0) item("Move tab left", A(A::MoveTabLeft{index}));
  }
  separator();
  item("Close tab", A(A::CloseTab{index}));
  if (n > 1) item("Close other tabs", A(A::CloseOtherTabs{index}));
  if (index + 1 < n) item("Close tabs to the right", A(A::CloseTabsRight{index}));
  return entries;
}

void Workspace::toggle_tab_right_click_menu(std::size_t index, kivoui::Vec2 position, ViewContext& cx) {
  // A second request while a menu is open closes it, whichever tab it names, and an index out of
  // range is treated the same way. The focus then goes to the active tab.
  if (tab_menu_ || index >= tabs_.size()) {
    tab_menu_.reset();
    focus_active_tab(cx);
  } else {
    tab_menu_ = TabMenu{position, tab_menu_items(index, cx.app)};
    tab_menu_state_.reset();
    // Like the other menus it takes the keys from the pane until it closes.
    keys_before_tab_menu_ = cx.app.focused_view(window_);
    // on_focus sends the focus on to the panes unless a tab menu is open, so tab_menu_ has to be
    // set before the workspace takes the focus.
    cx.focus_self();
  }
  cx.notify();
}

// The static empty list gives the reference something to point to while no menu is open. A
// reference to real entries is good only until the menu closes.
const std::vector<Workspace::TabMenuEntry>& Workspace::tab_menu_entries() const {
  static const std::vector<TabMenuEntry> none;
  return tab_menu_ ? tab_menu_->entries : none;
}

// ---- Renaming ----

void Workspace::start_tab_rename(std::size_t index, ViewContext& cx) {
  if (index >= tabs_.size()) return;
  // This is the title the tab shows now, whether the user set it or it comes from the panes.
  // finish_tab_rename compares against the group's title to recognise a name left untouched.
  const std::string title = cx.app.read_view(tabs_[index].pane_group).title(cx.app);
  // Made active without focusing its panes: the focus goes to the editor.
  active_tab_index_ = index;
  update_window_title(cx);
  // Set before the editor is focused, because its events are ignored while no rename is under way.
  renaming_tab_index_ = index;
  // In the theme's colours as they are now.
  editor::view::EditorStyle style;
  if (cx.app.has_singleton_model<settings::theme::ThemeSettings>()) {
    const auto& theme =
        themes::current_theme(cx.app.read_model(cx.app.get_singleton_model<settings::theme::ThemeSettings>())).theme;
    style.text = theme.foreground;
    style.cursor = theme.accent.to_color();
  }
  // The field is filled before it gets the focus, so that selecting all on focus takes in the new
  // text.
  cx.app.update_view(tab_rename_editor_, [&](editor::view::EditorView& e, ViewContext& ecx) {
    e.set_style(style, ecx);
    e.clear_buffer(ecx);
    e.set_buffer_text(title, ecx);
  });
  cx.focus(tab_rename_editor_.id());
  cx.notify();
}

void Workspace::finish_tab_rename(ViewContext& cx) {
  if (!renaming_tab_index_) return;
  // The index is taken out before anything else. Moving the focus away below can raise a Blurred
  // event, which would otherwise come back in here and commit the field that has just been
  // cleared.
  const std::size_t index = *std::exchange(renaming_tab_index_, std::nullopt);
  // Read before the next line empties the buffer.
  std::string text = cx.app.read_view(tab_rename_editor_).buffer_text(cx.app);
  cx.app.update_view(tab_rename_editor_, [](editor::view::EditorView& e, ViewContext& ecx) { e.clear_buffer(ecx); });
  if (index < tabs_.size()) {
    cx.app.update_view(tabs_[index].pane_group, [&](PaneGroup& group, ViewContext& gcx) {
      // Committing the title the tab shows already keeps it following its panes.
      if (text == group.title(gcx.app)) return;
      // An emptied field removes the custom title, so the tab follows its panes again. Typing
      // "build" makes that the title until it is reset.
      group.set_custom_title(text.empty() ? std::nullopt : std::optional<std::string>(std::move(text)), gcx);
    });
  }
  if (active_tab_index_ < tabs_.size()) {
    // The focus leaves the editor unless it already went elsewhere (the blur that committed).
    if (cx.app.focused_view(window_) == tab_rename_editor_.id()) focus_active_tab(cx);
    update_window_title(cx);
  }
  cx.notify();
  save_app(cx);
}

// Ends the rename and throws the typed text away. The index is reset before the focus moves, since
// a Blurred event would otherwise commit what the user has just given up.
void Workspace::cancel_tab_rename(ViewContext& cx) {
  if (!renaming_tab_index_) return;
  renaming_tab_index_.reset();
  cx.app.update_view(tab_rename_editor_, [](editor::view::EditorView& e, ViewContext& ecx) { e.clear_buffer(ecx); });
  focus_active_tab(cx);
  cx.notify();
}

void Workspace::reset_tab_name(std::size_t index, ViewContext& cx) {
  if (index >= tabs_.size()) return;
  cx.app.update_view(tabs_[index].pane_group, [](PaneGroup& group, ViewContext& gcx) {
    group.set_custom_title(std::nullopt, gcx);
    group.focus(gcx);
  });
  cx.notify();
}

void Workspace::on_rename_editor_event(const editor::view::EditorEvent& event, ViewContext& cx) {
  if (!renaming_tab_index_) return;
  using Kind = editor::view::EditorEvent::Kind;
  // Clicking elsewhere commits just as Enter does; Escape alone discards. The editor's other
  // events, such as those for typing, leave the rename open.
  switch (event.kind) {
    case Kind::Blurred:
    case Kind::Enter: finish_tab_rename(cx); break;
    case Kind::Escape: cancel_tab_rename(cx); break;
    default: break;
  }
}

// Puts a held tab back with the same pane group, so its shells have run on. The subscription made
// when the tab was first inserted is still in force, so none is added here.
void Workspace::restore_closed_tab(std::size_t index, TabData tab, ViewContext& cx) {
  index = std::min(index, tabs_.size());
  tabs_.insert(tabs_.begin() + static_cast<std::ptrdiff_t>(index), std::move(tab));
  activate(index, cx);
  save_app(cx);
}

// Takes the title of the active tab, whichever tab prompted the call. It is kept in window_title_,
// from which show_window_title can set it without asking the panes again.
void Workspace::update_window_title(ViewContext& cx) {
  if (active_tab_index_ >= tabs_.size()) {
    logger()->warn("Tried to update window title but active tab index ({}) was out of range 0..{}",
                   active_tab_index_, tabs_.size());
    return;
  }
  window_title_ = cx.app.read_view(active_tab().pane_group).title(cx.app);
  show_window_title(cx.app);
}

void Workspace::show_window_title(const AppContext& app) const {
  if (!app.has_singleton_model<kivoui::platform::WindowManager>()) return;
  // Only a desktop window has a title bar to show it in; a window that is gone takes nothing.
  auto* window = dynamic_cast<kivoui::windowing::native::NativeWindow*>(
      app.read_model(app.get_singleton_model<kivoui::platform::WindowManager>()).window(window_));
  if (window) window->set_title(window_title_);
}

// The save is queued as a global action instead of being done here: it reads the workspaces, and
// this one is in the middle of an update.
void Workspace::save_app(ViewContext& cx) {
  cx.app.queue_effect(kivoui::core::Effect{kivoui::core::Effect::GlobalAction{"workspace:save_app", {}}});
}

// ---- Events and actions ----

void Workspace::handle_pane_group_event(kivoui::EntityId pane_group, const PaneGroupEvent& event, ViewContext& cx) {
  // `pane_group` names the sender, which need not be one of this window's tabs: a tab held for
  // reopening keeps sending events. Handlers that need the tab look it up and cope with finding
  // none. The catch-all at the end ignores the kinds not named.
  std::visit(Overloaded{
                 [&](const PaneGroupEvent::AppStateChanged&) {
                   save_app(cx);
                   // A group that is not in the list gives an empty result, which equals no index.
                   // A held tab therefore cannot overwrite the active session with its own.
                   if (tab_of(pane_group) == active_tab_index_) sync_active_session(cx);
                 },
                 [&](const PaneGroupEvent::ActiveSessionChanged&) {
                   if (tab_of(pane_group) == active_tab_index_) sync_active_session(cx);
                 },
                 [&](const PaneGroupEvent::TabEmptied& emptied) {
                   // A tab closed by its last pane's close can be reopened; one emptied by a
                   // move or an ended shell cannot.
                   if (auto tab = tab_of(pane_group)) return remove_tab(*tab, cx, emptied.closed);
                   // Reached when the group is in no tab here, as when the last shell of a held
                   // tab ends. Its entry then goes, so that undo does not bring back an empty tab.
                   if (cx.app.has_singleton_model<UndoCloseStack>()) {
                     cx.app.update_model(cx.app.get_singleton_model<UndoCloseStack>(),
                                         [&](UndoCloseStack& stack, auto&) { stack.discard_pane_group(pane_group); });
                   }
                 },
                 [&](const PaneGroupEvent::TitleChanged&) {
                   // Any tab may have sent this. For one in the background, the window title comes
                   // out as before and the repaint refreshes its label.
                   update_window_title(cx);
                   cx.notify();
                 },
                 [&](const PaneGroupEvent::LayoutChanged&) { cx.notify(); },
                 [&](const PaneGroupEvent::MaximizeToggled&) { cx.notify(); },
                 [&](const PaneGroupEvent::ShowCloseWarning& show) { show_close_warning_dialog(show.warning, cx); },
                 [&](const PaneGroupEvent::CloseSharedSession& close) {
                   close_shared_session(pane_group, close.pane, cx);
                 },
                 [&](const PaneGroupEvent::PaneDroppedOnTabBar& dropped) {
                   auto tab = tab_of(pane_group);
                   if (!tab) return;
                   // The pane is lifted out of its group before it is placed elsewhere, so it
                   // belongs to one group at a time. If the group cannot give it up, no new tab is
                   // made.
                   auto taken = cx.app.update_view(tabs_[*tab].pane_group, [&](PaneGroup& group, ViewContext& gcx) {
                     return group.take_pane(dropped.pane, gcx);
                   });
                   if (taken) add_tab_with_pane(std::move(*taken), dropped.tab_index, cx);
                 },
                 [&](const PaneGroupEvent::PaneDroppedOnTab& dropped) {
                   // Dropped on its own tab, the pane stays where it is.
                   auto tab = tab_of(pane_group);
                   // All the checks come before the pane is taken, because after that there would
                   // be no group to hold it if the target turned out to be missing.
                   if (!tab || dropped.tab_index == *tab || dropped.tab_index >= tabs_.size()) return;
                   auto taken = cx.app.update_view(tabs_[*tab].pane_group, [&](PaneGroup& group, ViewContext& gcx) {
                     return group.take_pane(dropped.pane, gcx);
                   });
                   if (!taken) return;
                   // The tab it left, emptied, closes after this, which keeps the indices valid here.
                   cx.app.update_view(tabs_[dropped.tab_index].pane_group, [&](PaneGroup& group, ViewContext& gcx) {
                     group.add_moved_pane(std::move(*taken), gcx);
                   });
                   // The target becomes active after the pane has arrived, so that the active
                   // session is read with the moved pane already in the group.
                   set_active_tab(dropped.tab_index, cx);
                 },
                 [&](const PaneGroupEvent::FocusTab&) {
                   if (auto tab = tab_of(pane_group)) set_active_tab(*tab, cx);
                 },
                 [&](const auto&) {},
             },
             event.value);
}

namespace {

// The crash and the program stop exist for testing our own builds; a user's build refuses them,
// whoever dispatches them.
bool developer_aids_allowed(std::string_view action) {
  using kivo_core::channel::Channel;
  const Channel channel = kivo_core::channel::ChannelState::channel();
  if (channel == Channel::Dev || channel == Channel::Local) return true;
  logger()->warn("Refused {}: it is only for development builds", action);
  return false;
}

}  // namespace

// Works in three steps: open menus close, the action runs, and a save is queued unless the action
// is on the list at the end. An action that is not listed there saves, so one that changes nothing
// worth saving has to be added. Two actions call back into this method with a concrete index.
void Workspace::handle_action(const WorkspaceAction& action, ViewContext& cx) {
  using A = WorkspaceAction;
  // Taken before the action runs, so it is the count the action was aimed at. The wrap-around
  // below divides by it and needs at least one tab.
  std::size_t n = tabs_.size();
  auto next = [&] { set_active_tab((active_tab_index_ + 1) % n, cx); };
  // The count is added before 1 is taken off because the index is unsigned. With three tabs and
  // the first active, (0 + 3 - 1) % 3 gives 2, the last; going forward from 2 gives 0.
  auto prev = [&] { set_active_tab((active_tab_index_ + n - 1) % n, cx); };
  // Whatever the user does next, an open share menu has served; a chosen item runs after it closed.
  if (share_session_menu_open_ && !std::holds_alternative<A::OpenShareSessionMenu>(action.value) &&
      !std::holds_alternative<A::TabHoverWidthStart>(action.value) &&
      !std::holds_alternative<A::TabHoverWidthEnd>(action.value)) {
    // The two hover actions are exempt above because they come from the pointer passing over the
    // bar, not from a choice. Opening is exempt so that the open handler itself decides what a
    // second click does.
    on_share_session_menu_closed(cx);
  }
  // Whatever the user does next, an open tab menu has served.
  if (tab_menu_ && !std::holds_alternative<A::ToggleTabRightClickMenu>(action.value) &&
      !std::holds_alternative<A::TabHoverWidthStart>(action.value) &&
      !std::holds_alternative<A::TabHoverWidthEnd>(action.value)) {
    // The toggle action is exempt above: if the menu were closed here first, the toggle would find
    // none and open it again.
    tab_menu_.reset();
    tab_menu_state_.reset();
    // The keys it held go back where they were, queued before whatever focus the action itself
    // asks for, which then wins.
    if (auto before = std::exchange(keys_before_tab_menu_, std::nullopt); before && cx.app.has_view(window_, *before)) {
      cx.focus(*before);
    } else {
      focus_active_tab(cx);
    }
    cx.notify();
  }
  // This visit has no catch-all, so a new action without a handler does not compile.
  std::visit(Overloaded{
                 [&](const A::ActivateTab& a) { set_active_tab(a.index, cx); },
                 [&](const A::ActivatePrevTab&) { prev(); },
                 [&](const A::ActivateNextTab&) { next(); },
                 [&](const A::ActivateLastTab&) {
                   // With a single tab the last one is already active, so nothing is done.
                   if (n >= 2) set_active_tab(n - 1, cx);
                 },
                 // The session switcher is not built: cycling walks the tabs.
                 [&](const A::CyclePrevSession&) { prev(); },
                 [&](const A::CycleNextSession&) { next(); },
                 [&](const A::MoveActiveTabLeft&) { move_tab(active_tab_index_, false, cx); },
                 [&](const A::MoveActiveTabRight&) { move_tab(active_tab_index_, true, cx); },
                 [&](const A::MoveTabLeft& a) { move_tab(a.index, false, cx); },
                 [&](const A::MoveTabRight& a) { move_tab(a.index, true, cx); },
                 [&](const A::CloseTab& a) { close_tab_with_warning({a.index}, false, cx); },
                 [&](const A::CloseActiveTab&) { close_tab_with_warning({active_tab_index_}, false, cx); },
                 [&](const A::CloseOtherTabs& a) {
                   std::vector<std::size_t> others;
                   // The whole list is gathered before any tab closes, since each close shifts the
                   // indices after it.
                   for (std::size_t i = 0; i < n; ++i)
                     if (i != a.index) others.push_back(i);
                   close_tab_with_warning(std::move(others), false, cx);
                 },
                 [&](const A::CloseNonActiveTabs&) { handle_action(A(A::CloseOtherTabs{active_tab_index_}), cx); },
                 [&](const A::CloseTabsRight& a) {
                   std::vector<std::size_t> right;
                   // For the last tab the list stays empty and no tab closes.
                   for (std::size_t i = a.index + 1; i < n; ++i) right.push_back(i);
                   close_tab_with_warning(std::move(right), false, cx);
                 },
                 [&](const A::CloseTabsRightActiveTab&) {
                   handle_action(A(A::CloseTabsRight{active_tab_index_}), cx);
                 },
                 [&](const A::AddTab&) { add_new_session_tab(cx); },
                 [&](const A::ActivateTabByNumber& a) { set_active_tab(a.number == 0 ? 0 : a.number - 1, cx); },
                 [&](const A::AddWindow&) {
                   // The new window's session starts where the working-directory setting says.
                   auto directory = pane_group::new_session_directory(
                       cx.app, pane_group::WorkingDirectorySource::Window, active_session_directory(cx.app));
                   // With a known directory the window is opened through the action that takes a
                   // path, otherwise through the plain one. Either way it is queued, so the new
                   // window is made outside this workspace's update.
                   kivoui::core::Effect::GlobalAction open =
                       directory ? kivoui::core::Effect::GlobalAction{
                                       uri::actions::open_new_from_path,
                                       kivoui::AnyBox::make(uri::PathArgument{std::move(*directory), std::nullopt})}
                                 : kivoui::core::Effect::GlobalAction{uri::actions::open_new, {}};
                   cx.app.queue_effect(kivoui::core::Effect{std::move(open)});
                 },
                 [&](const A::CloseWindow&) { close_window_with_warning(false, cx); },
                 [&](const A::TabHoverWidthStart& a) {
                   tab_hover_width_ = a.width;
                   cx.notify();
                 },
                 [&](const A::TabHoverWidthEnd&) {
                   tab_hover_width_.reset();
                   cx.notify();
                 },
                 [&](const A::ToggleTabColor& a) { toggle_tab_color(a.tab_index, a.color, cx); },
                 [&](const A::StartTabDrag&) { tab_drag_in_progress_ = true; },
                 [&](const A::DragTab& a) { handle_tab_drag(a.tab_index, a.tab_position, cx); },
                 [&](const A::DropTab&) {
                   // The tabs have already changed places during the drag, so the drop moves
                   // nothing. DragTab is on the list of actions that don't save and DropTab is
                   // not, so the new order is saved once, at the end.
                   tab_drag_in_progress_ = false;
                   cx.notify();
                 },
                 [&](const A::RenameTab& a) { start_tab_rename(a.index, cx); },
                 [&](const A::RenameActiveTab&) { start_tab_rename(active_tab_index_, cx); },
                 [&](const A::ResetTabName& a) { reset_tab_name(a.index, cx); },
                 [&](const A::ToggleTabRightClickMenu& a) { toggle_tab_right_click_menu(a.tab_index, a.position, cx); },
                 // A click beside the menu: the keys are the active tab's again.
                 [&](const A::CloseTabRightClickMenu&) { focus_active_tab(cx); },
                 [&](const A::IncreaseFontSize&) { change_font_size(1.0f, cx); },
                 [&](const A::DecreaseFontSize&) { change_font_size(-1.0f, cx); },
                 [&](const A::ResetFontSize&) { write_font_size(default_font_size, cx); },
                 [&](const A::ToggleMouseReporting&) { toggle_mouse_reporting(cx); },
                 [&](const A::ToggleScrollReporting&) {
                   cx.app.queue_effect(kivoui::core::Effect{
                       kivoui::core::Effect::GlobalAction{"workspace:toggle_scroll_reporting", {}}});
                 },
                 [&](const A::ToggleFocusReporting&) {
                   cx.app.queue_effect(kivoui::core::Effect{
                       kivoui::core::Effect::GlobalAction{"workspace:toggle_focus_reporting", {}}});
                 },
                 [&](const A::ToggleBlockSnackbar&) { toggle_block_snackbar(cx); },
                 [&](const A::ToggleErrorUnderlining&) {
                   toggle_in<settings::input::InputSettings, settings::input::ErrorUnderliningEnabled>(cx);
                 },
                 [&](const A::ToggleSyntaxHighlighting&) {
                   toggle_in<settings::input::InputSettings, settings::input::SyntaxHighlighting>(cx);
                 },
                 [&](const A::ToggleNotifications&) { toggle_notifications(cx); },
                 // The platform's quit comes back as the app's quit request, which warns first.
                 [&](const A::TerminateApp&) { cx.app.platform().quit(); },
                 [&](const A::ShareSessionInNewTab&) { share_session_in_new_tab(cx); },
                 [&](const A::OpenShareSessionMenu&) { open_share_session_menu(cx); },
                 [&](const A::ShareSessionMenuItemSelected& a) { handle_share_session_menu_item(a.item, cx); },
                 // The menu closed above.
                 [&](const A::CloseShareSessionMenu&) {},
                 [&](const A::ToggleRecordingMode&) { toggle_debug_setting<settings::debug::RecordingModeEnabled>(cx); },
                 [&](const A::ToggleShowMemoryStats&) { toggle_debug_setting<settings::debug::ShowMemoryStats>(cx); },
                 [&](const A::ToggleInBandGenerators&) {
                   toggle_debug_setting<settings::debug::AreInBandGeneratorsForAllSessionsEnabled>(cx);
                 },
                 [&](const A::ToggleDebugNetworkStatus&) {
                   // When debug actions are not available the command does nothing and says
                   // nothing.
                   if (debug_actions_available()) NetworkStatus::toggle_simulated_offline(cx.app, "kivo::workspace::view");
                 },
                 [&](const A::SetA11yVerbosityLevel& a) { set_a11y_verbosity(a.verbosity, cx); },
                 [&](const A::ToggleKivoSameLinePrompt&) { toggle_same_line_prompt(cx); },
                 [&](const A::Crash&) {
                   if (!developer_aids_allowed("Crash")) return;
                   // An illegal instruction, for the fatal-signal handler to report.
                   __builtin_trap();
                 },
                 [&](const A::Panic&) {
                   if (!developer_aids_allowed("Panic")) return;
                   kivo::fatal("WorkspaceAction::Panic triggered from command palette");
                 },
                 [&](const A::ReopenClosedSession&) {
                   // Queued because the stack belongs to the whole app, and reopening may have to
                   // update this very workspace, which is busy with the action until it returns.
                   cx.app.queue_effect(kivoui::core::Effect{kivoui::core::Effect::GlobalAction{"app:undo_close", {}}});
                 },
                 [&](const A::DumpDebugInfo&) { dump_debug_info(cx); },
             },
             action.value);
  // Hover bookkeeping changes nothing that is saved.
  if (!std::holds_alternative<A::TabHoverWidthStart>(action.value) &&
      !std::holds_alternative<A::TabHoverWidthEnd>(action.value) &&
      !std::holds_alternative<A::StartTabDrag>(action.value) && !std::holds_alternative<A::DragTab>(action.value) &&
      !std::holds_alternative<A::ToggleTabRightClickMenu>(action.value) &&
      !std::holds_alternative<A::CloseTabRightClickMenu>(action.value) &&
      !std::holds_alternative<A::IncreaseFontSize>(action.value) &&
      !std::holds_alternative<A::DecreaseFontSize>(action.value) &&
      !std::holds_alternative<A::ResetFontSize>(action.value) &&
      !std::holds_alternative<A::ToggleMouseReporting>(action.value) &&
      !std::holds_alternative<A::ToggleScrollReporting>(action.value) &&
      !std::holds_alternative<A::ToggleFocusReporting>(action.value) &&
      !std::holds_alternative<A::ToggleBlockSnackbar>(action.value) &&
      !std::holds_alternative<A::ToggleErrorUnderlining>(action.value) &&
      !std::holds_alternative<A::ToggleSyntaxHighlighting>(action.value) &&
      !std::holds_alternative<A::ToggleNotifications>(action.value) &&
      !std::holds_alternative<A::TerminateApp>(action.value) &&
      !std::holds_alternative<A::OpenShareSessionMenu>(action.value) &&
      !std::holds_alternative<A::ShareSessionMenuItemSelected>(action.value) &&
      !std::holds_alternative<A::CloseShareSessionMenu>(action.value) &&
      !std::holds_alternative<A::ToggleRecordingMode>(action.value) &&
      !std::holds_alternative<A::ToggleShowMemoryStats>(action.value) &&
      !std::holds_alternative<A::ToggleInBandGenerators>(action.value) &&
      !std::holds_alternative<A::ToggleDebugNetworkStatus>(action.value) &&
      !std::holds_alternative<A::SetA11yVerbosityLevel>(action.value) &&
      !std::holds_alternative<A::ToggleKivoSameLinePrompt>(action.value) &&
      !std::holds_alternative<A::DumpDebugInfo>(action.value))
    save_app(cx);
}

// Follows the focus within the active tab and gives nothing when another kind of pane has it.
// Needs an active tab, since active_tab ends the program without one.
std::optional<kivoui::core::ViewHandle<terminal::view::TerminalView>> Workspace::focused_terminal(
    const AppContext& app) const {
  const PaneGroup& group = app.read_view(active_tab().pane_group);
  const pane_group::Pane* pane = group.pane(group.focused_pane());
  if (!pane) return std::nullopt;
  const auto* terminal = dynamic_cast<const pane_group::TerminalPane*>(pane->content.get());
  if (!terminal) return std::nullopt;
  return terminal->view();
}

// The input belongs to the focused terminal, which need not be the group's active session.
std::optional<kivoui::core::ViewHandle<terminal::input::Input>> Workspace::active_input(const AppContext& app) const {
  const auto terminal = focused_terminal(app);
  if (!terminal) return std::nullopt;
  return app.read_view(*terminal).input();
}

// There are three answers: yes, no, and empty when the focused pane is not a terminal. Callers
// must not read empty as no.
std::optional<bool> Workspace::focused_terminal_uses_windows_paths(const AppContext& app) const {
  const auto terminal = focused_terminal(app);
  if (!terminal) return std::nullopt;
  return app.read_view(*terminal).uses_windows_paths(app);
}

// The checks run from the general to the particular. Without the feature, or with the bar set to
// show, it stays inline. The full-screen choice hides it just in a full-screen window. A bar that
// may hide stays hidden until it is hovered or needed, and then the input's position decides
// whether it floats.
Workspace::TabBarDisplay Workspace::tab_bar_display(const AppContext& app) const {
  namespace tabs = tab_settings;
  using kivo_core::features::FeatureFlag;
  using kivo_core::features::is_enabled;
  if (!is_enabled(FeatureFlag::FullScreenZenMode)) return TabBarDisplay::Inline;
  const auto visibility = app.has_singleton_model<tabs::TabSettings>()
                              ? app.read_model(app.get_singleton_model<tabs::TabSettings>())
                                    .get<tabs::WorkspaceDecorationVisibilitySetting>()
                              : tabs::WorkspaceDecorationVisibilitySetting::default_value();
  if (visibility == tabs::WorkspaceDecorationVisibility::AlwaysShow) return TabBarDisplay::Inline;
  if (visibility == tabs::WorkspaceDecorationVisibility::HideFullscreen) {
    // A window the desktop does not know counts as not full screen.
    const auto* window = app.platform_window(window_);
    if (!window || window->fullscreen_state() != kivoui::platform::FullscreenState::Fullscreen)
      return TabBarDisplay::Inline;
  }
  // The same state is shared by the reveal strip and by the bar's own row, so the bar does not
  // vanish as the pointer passes from one to the other.
  const bool hovered = tab_bar_hover_state_.get().is_hovered;
  // A menu that hangs off the bar keeps the bar; the AI welcome is never shown in this window.
  const bool keep_shown = tab_menu_.has_value() || (is_enabled(FeatureFlag::CreatingSharedSessions) && share_session_menu_open_);
  if (!hovered && !keep_shown) return TabBarDisplay::Hidden;
  // Over an input at the top the floating bar would cover the prompt: it takes its row. A
  // waterfall input is at the top while its list is scrolled to the very top.
  const auto mode = app.has_singleton_model<settings::input_mode::InputModeSettings>()
                        ? app.read_model(app.get_singleton_model<settings::input_mode::InputModeSettings>())
                              .get<settings::input_mode::InputModeState>()
                        : settings::input_mode::InputModeState::default_value();
  // With the input pinned to the top, a revealed bar takes its own row and the panes move down.
  // The other modes start out allowing it to float, and the check below can take that back.
  bool overlay_ok = mode != settings::input_mode::InputMode::PinnedToTop;
  if (mode == settings::input_mode::InputMode::Waterfall) {
    const PaneGroup& group = app.read_view(active_tab().pane_group);
    const pane_group::Pane* pane = group.pane(group.focused_pane());
    const auto* terminal = pane ? dynamic_cast<const pane_group::TerminalPane*>(pane->content.get()) : nullptr;
    // The offset is a floating-point number, so "at the top" means less than the smallest step
    // above 1 instead of exactly zero. When the focused pane is not a terminal there is no prompt
    // to cover, and the bar may float.
    if (terminal && app.read_view(terminal->view()).scroll_offset_from_top() < std::numeric_limits<double>::epsilon())
      overlay_ok = false;
  }
  return overlay_ok ? TabBarDisplay::Overlay : TabBarDisplay::Inline;
}

namespace {

// A failed write in a toggle is the user's to hear of; the window goes on.
void report_toggle(const std::expected<bool, kivo_core::settings::SettingsError>& result) {
  if (!result) kivo_core::errors::report_error({result.error().display(), {}}, "kivo::workspace::view");
}

// The declaration near the top lets handle_action use this before its definition. Both type
// arguments must be given, since neither can be deduced from the call, and S has to be a setting
// of the group G.
template <class G, class S>
void toggle_in(ViewContext& cx) {
  if (!cx.app.has_singleton_model<G>()) return;
  cx.app.update_model(cx.app.get_singleton_model<G>(),
                      [](G& group, auto& mcx) { report_toggle(group.template toggle<S>(mcx)); });
}

}  // namespace

void Workspace::toggle_mouse_reporting(ViewContext& cx) {
  namespace reporting = terminal::alt_screen_reporting;
  if (!cx.app.has_singleton_model<reporting::AltScreenReporting>()) return;
  const auto group = cx.app.get_singleton_model<reporting::AltScreenReporting>();
  // Read before the switch, because the message names the change: a setting that was on gives "You
  // disabled mouse reporting."
  const bool was_on = cx.app.read_model(group).get<reporting::MouseReportingEnabled>();
  std::expected<bool, kivo_core::settings::SettingsError> toggled = false;
  cx.app.update_model(group, [&](reporting::AltScreenReporting& settings, auto& mcx) {
    toggled = settings.template toggle<reporting::MouseReportingEnabled>(mcx);
  });
  report_toggle(toggled);
  // An expected value tests true when it holds a result, whatever that result is. This returns on
  // a failed write and not when reporting has just been switched off.
  if (!toggled) return;
  std::string text = std::string("You ") + (was_on ? "disabled" : "enabled") + " mouse reporting.";
  // The key that undoes it, when the user has one.
  if (auto keys = cx.app.keymap().keymap().keystroke_for_action("workspace:toggle_mouse_reporting")) {
    text += " Press " + *keys + " again to undo.";
  }
  // The toast goes through the app-wide post box and comes back to this workspace by way of the
  // subscription made in the constructor.
  ToastStack::post(cx.app, window_, Toast{std::move(text)});
}

void Workspace::toggle_block_snackbar(ViewContext& cx) {
  namespace blocks = terminal::block_list_settings;
  toggle_in<blocks::BlockListSettings, blocks::SnackbarEnabled>(cx);
}

void Workspace::toggle_notifications(ViewContext& cx) {
  if (!cx.app.has_singleton_model<settings::SessionSettings>()) return;
  const auto group = cx.app.get_singleton_model<settings::SessionSettings>();
  // A copy of the whole setting. Only its mode is changed before it is written back, so the user's
  // other notification choices are kept.
  settings::NotificationsSettings value = cx.app.read_model(group).get<settings::Notifications>();
  using Mode = settings::NotificationsMode;
  if (value.mode != Mode::Enabled && value.mode != Mode::Disabled) {
    // Nothing to ask the desktop for here: notifications need no permission on this platform. The
    // user turns them on where they are first offered.
    logger()->info("Notification Permissions Requested");
    return;
  }
  // Just the two settled modes get this far, so the flip cannot overwrite a state in which the
  // user has not chosen yet.
  value.mode = value.mode == Mode::Enabled ? Mode::Disabled : Mode::Enabled;
  auto written = kivo_core::settings::set_setting<settings::SessionSettings, settings::Notifications>(cx.app, value);
  if (!written) logger()->error("Error persisting notifications setting: {}", written.error().display());
}

template <class S>
void Workspace::toggle_debug_setting(ViewContext& cx) {
  toggle_in<settings::debug::DebugSettings, S>(cx);
}

void Workspace::set_a11y_verbosity(settings::accessibility::AccessibilityVerbosity verbosity, ViewContext& cx) {
  using settings::accessibility::AccessibilitySettings;
  using settings::accessibility::AccessibilityVerbosityState;
  if (!cx.app.has_singleton_model<AccessibilitySettings>()) return;
  // Sets the level that the action carries instead of flipping it, so repeating the action leaves
  // the same level. A failed write is reported and the window goes on.
  cx.app.update_model(cx.app.get_singleton_model<AccessibilitySettings>(), [&](AccessibilitySettings& group, auto& mcx) {
    if (auto written = group.template set<AccessibilityVerbosityState>(verbosity, mcx); !written)
      kivo_core::errors::report_error({written.error().display(), {}}, "kivo::workspace::view");
  });
}

void Workspace::toggle_same_line_prompt(ViewContext& cx) {
  if (!cx.app.has_singleton_model<settings::SessionSettings>()) return;
  const auto prompt = context_chips::prompt_model(cx.app);
  // Starts out as success and is overwritten by the result of the write inside the update.
  std::expected<void, std::string> saved;
  cx.app.update_model(prompt, [&](context_chips::Prompt& p, context_chips::Prompt::Context&) {
    // The saved arrangement as it is, the flag flipped; whether PS1 is honoured stays as it was.
    settings::PromptConfiguration configuration;
    for (const auto& kind : p.chips) configuration.chips.push_back(settings::PromptChip{kind, {}});
    configuration.same_line_prompt_enabled = !p.same_line_prompt_enabled;
    configuration.separator = p.separator;
    saved = cx.app.update_model(
        cx.app.get_singleton_model<settings::SessionSettings>(),
        [&](settings::SessionSettings& group, auto& scx) -> std::expected<void, std::string> {
          auto written = group.template set<settings::SavedPrompt>(
              settings::PromptChipSelection{std::move(configuration)}, scx);
          if (!written) return std::unexpected(written.error().display());
          return {};
        });
    // The live prompt changes after the setting has been written, so a failed write leaves the
    // screen and the saved arrangement in agreement.
    if (saved) p.same_line_prompt_enabled = !p.same_line_prompt_enabled;
  });
  if (!saved) kivo_core::errors::report_error({saved.error(), {}}, "kivo::workspace::view");
}

void Workspace::dump_debug_info(ViewContext& cx) {
  auto executable = util::current_executable();
  if (!executable) return;
  // When the focused pane is not a terminal, a new tab supplies one. insert_tab makes it active,
  // so the second lookup below can find it.
  if (!focused_terminal(cx.app)) add_tab(std::nullopt, cx);
  const auto terminal = focused_terminal(cx.app);
  const auto input = active_input(cx.app);
  // Checked again after the tab was added, because the new tab may still have no terminal or no
  // input to offer.
  if (!terminal || !input) return;
  // The path is one word whatever it holds: a folder named with spaces or "$(...)" stays text.
  // A session that has not reported its shell yet runs the POSIX shells' quoting.
  const auto session = cx.app.read_view(*terminal).active_session(cx.app);
  const terminal::ShellType shell = session ? session->info().shell.shell_type : terminal::ShellType::Bash;
  // A path such as "/opt/my app/run" becomes one quoted word with the flag after it. The command
  // is placed in the input, replacing what was there; nothing in this method submits it.
  std::string command = terminal::quote_for_shell(shell, executable->string()) + " --dump-debug-info";
  cx.app.update_view(*input, [&](terminal::input::Input& in, ViewContext& icx) {
    in.set_buffer_text(std::move(command), icx);
  });
}

void Workspace::change_font_size(float step, ViewContext& cx) {
  using settings::font::FontSettings;
  if (!cx.app.has_singleton_model<FontSettings>()) return;
  const float now = cx.app.read_model(cx.app.get_singleton_model<FontSettings>()).get<settings::font::MonospaceFontSize>();
  // The sum is clamped, not the step. A size set by hand outside the range therefore jumps to the
  // nearer bound at the first step, even when the step points the other way.
  write_font_size(std::clamp(now + step, min_stepped_font_size, max_stepped_font_size), cx);
}

// The size is written as given, with no range check: change_font_size has clamped its value
// already, and the reset passes a constant.
void Workspace::write_font_size(float size, ViewContext& cx) {
  using settings::font::FontSettings;
  if (!cx.app.has_singleton_model<FontSettings>()) return;
  // A failed write leaves the size as it was; the user hears of it, the window goes on.
  auto written = kivo_core::settings::set_setting<FontSettings, settings::font::MonospaceFontSize>(cx.app, size);
  if (!written) logger()->error("Could not change the font size: {}", written.error().display());
}

// ---- Rendering, focus and the keymap context ----

kivoui::elements::ElementPtr Workspace::render(const AppContext& app) const {
  namespace el = kivoui::elements;
  auto column = el::Flex::column();
  column.main_axis_size(el::MainAxisSize::Max).cross_axis_alignment(el::CrossAxisAlignment::Stretch);
  // Worked out once for each render, because it decides both whether the bar gets a row in the
  // column and what is laid over the panes further down. Two answers could show the bar twice or
  // not at all.
  const TabBarDisplay display = tab_bar_display(app);
  if (display == TabBarDisplay::Inline) column.child(render_tab_bar_row(app));
  // The mouse's back and forward buttons over the panes switch tabs.
  auto content = std::make_unique<el::EventHandler>(
      std::make_unique<kivoui::presenter::ChildView>(active_tab().pane_group.id()));
  content->on_back_mouse_down = [](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Vec2) {
    // Rendering may not change the workspace, so the handlers dispatch actions, which come back
    // through handle_action like a key or a menu choice.
    ctx.dispatch_typed_action(WorkspaceAction(WorkspaceAction::ActivatePrevTab{}));
    return true;
  };
  content->on_forward_mouse_down = [](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Vec2) {
    ctx.dispatch_typed_action(WorkspaceAction(WorkspaceAction::ActivateNextTab{}));
    return true;
  };
  // The factor of 1 gives the panes the height that the bar's row leaves. The saved position lets
  // other code find the area they cover.
  column.child(std::make_unique<el::FlexItem>(
      std::make_unique<el::SavePosition>(std::move(content), "workspace_view:tab_content"), 1.0f));
  // Ctrl with the wheel anywhere in the window changes the terminal font; the panes leave it.
  auto wheel = std::make_unique<el::EventHandler>(column.finish());
  wheel->on_scroll_wheel = [](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Vec2 delta,
                              const kivoui::event::ModifiersState& modifiers) {
    if (!modifiers.ctrl) return false;
    if (delta.y > 0) ctx.dispatch_typed_action(WorkspaceAction(WorkspaceAction::IncreaseFontSize{}));
    if (delta.y < 0) ctx.dispatch_typed_action(WorkspaceAction(WorkspaceAction::DecreaseFontSize{}));
    // With Ctrl held, a purely sideways movement changes no size and is not claimed.
    return delta.y != 0;
  };
  auto tab = with_share_session_menu(with_tab_menu(std::move(wheel), app), app);
  const bool toasts = !app.read_view(toast_stack_).toasts().empty() || !app.read_view(update_toast_stack_).toasts().empty();
  // With the bar in its row and no overlay to show, the content is returned as it is, without a
  // stack around it.
  if (!close_warning_ && !prompt_editor_shown_ && !toasts && display == TabBarDisplay::Inline) return tab;
  kivoui::elements::Stack stack;
  // Children are added from the bottom up, since later ones cover earlier ones: the panes, then
  // the bar or its strip, the toasts, the prompt editor and last the close warning. Keep this
  // order when adding a layer.
  stack.child(std::move(tab));
  if (display == TabBarDisplay::Overlay) {
    // Revealed: the bar floats over the top of the panes, which keep their size.
    el::Container bar(render_tab_bar_row(app));
    bar.with_background(kivoui::scene::Fill(kivo_core::ui::theme::foreground_overlay_5(
        themes::current_theme(app.read_model(app.get_singleton_model<settings::theme::ThemeSettings>())).theme)));
    stack.positioned_child(bar.finish(), el::OffsetPositioning{});
  } else if (display == TabBarDisplay::Hidden) {
    // A strip along the top edge: resting the pointer on it for half a second reveals the bar,
    // whose own row then keeps the same hover state while the pointer stays on it.
    el::Hoverable strip(std::make_unique<el::ConstrainedBox>(
                            std::make_unique<el::Empty>(),
                            // The window's whole width: an infinite minimum is cut to the largest.
                            el::SizeConstraint{{std::numeric_limits<float>::infinity(), tab_bar_reveal_height},
                                               {std::numeric_limits<float>::infinity(), tab_bar_reveal_height}}),
                        tab_bar_hover_state_);
    strip.with_hover_in_delay(std::chrono::milliseconds(500));
    stack.positioned_child(strip.finish(), el::OffsetPositioning{});
  }
  if (toasts) {
    // Bottom right, above the panes, below a dialog.
    auto both = kivoui::elements::Flex::column();
    both.cross_axis_alignment(kivoui::elements::CrossAxisAlignment::End);
    both.child(std::make_unique<kivoui::presenter::ChildView>(update_toast_stack_.id()));
    both.child(std::make_unique<kivoui::presenter::ChildView>(toast_stack_.id()));
    kivoui::elements::OffsetPositioning corner;
    corner.x.anchor_point = kivoui::elements::AnchorPoint::End;
    corner.x.child_alignment = kivoui::elements::ChildAlignment::End;
    // Both axes are anchored at their far ends, so the negative offsets bring the toasts 16 in
    // from the right and from the bottom edge.
    corner.x.offset = -16;
    corner.y.anchor_point = kivoui::elements::AnchorPoint::End;
    corner.y.child_alignment = kivoui::elements::ChildAlignment::End;
    corner.y.offset = -16;
    stack.overlay_child(both.finish(), std::move(corner));
  }
  // The editor's view outlives its closing, so its existence is not enough: the flag says whether
  // it is drawn.
  if (prompt_editor_ && prompt_editor_shown_) stack.child(std::make_unique<kivoui::presenter::ChildView>(prompt_editor_->id()));
  if (close_warning_) stack.child(std::make_unique<kivoui::presenter::ChildView>(close_warning_->id()));
  return stack.finish();
}

void Workspace::open_prompt_editor(prompt_editor::PromptEditorOpenSource source, ViewContext& cx) {
  // The editor edits the session settings; a window without them (a test's) has nothing to edit.
  if (!cx.app.has_singleton_model<settings::SessionSettings>()) return;
  // The view is made at the first opening and kept for later ones. The subscription is made along
  // with it, because adding one at each opening would run the close handler several times.
  if (!prompt_editor_) {
    prompt_editor_ = cx.app.add_view<prompt_editor::PromptEditorModal>(
        window_, [](ViewContext& mcx) { return prompt_editor::PromptEditorModal(mcx); });
    cx.subscribe_to<Workspace, prompt_editor::PromptEditorModalEvent>(
        prompt_editor_->id(), [](Workspace& w, const prompt_editor::PromptEditorModalEvent&, ViewContext& wcx) {
          // Whatever event the editor sends ends it: the handler does not look at the event, hides
          // the editor and gives the focus back to the panes.
          w.prompt_editor_shown_ = false;
          w.focus_active_tab(wcx);
          wcx.notify();
        });
  }
  cx.app.update_view(*prompt_editor_, [&](prompt_editor::PromptEditorModal& modal, ViewContext& mcx) {
    modal.open(std::nullopt, source, mcx);
  });
  prompt_editor_shown_ = true;
  cx.focus(prompt_editor_->id());
  cx.notify();
}

void Workspace::show_close_warning_dialog(quit_warning::QuitWarning warning, ViewContext& cx) {
  // A second warning replaces the first, which closes nothing.
  close_warning_ = cx.app.add_view<quit_warning::QuitWarningDialog>(
      window_, [&](ViewContext& dcx) { return quit_warning::QuitWarningDialog(std::move(warning), dcx); });
  cx.subscribe_to<Workspace, quit_warning::QuitWarningDialogEvent>(
      close_warning_->id(), [dialog = close_warning_->id()](Workspace& w, const quit_warning::QuitWarningDialogEvent& event,
                                                             ViewContext& wcx) {
        // Each dialog has its own subscription. An answer from a dialog that has since been
        // replaced carries another id and is dropped together with its callback.
        if (!w.close_warning_ || w.close_warning_->id() != dialog) return;
        // The dialog is gone and the focus is back before the callback runs, because the callback
        // may close panes or queue the close of tabs or of the window. Cancelling arrives here
        // too, without a callback.
        w.close_warning_.reset();
        w.focus_active_tab(wcx);
        wcx.notify();
        if (event.callback) event.callback(wcx.app);
      });
  cx.focus(close_warning_->id());
  cx.notify();
}

// The focus is passed on so that keys don't stop at the workspace itself. While a tab menu is open
// it stays, since toggle_tab_right_click_menu asked for it.
void Workspace::on_focus(std::optional<kivoui::EntityId> focused, ViewContext& cx) {
  // The bare workspace takes no keys but its open tab menu's: they belong to the active tab's panes.
  if (!focused && !tab_menu_) focus_active_tab(cx);
}

namespace {

// A settings group, or none where it is not registered (a window made by a test). Each group is
// looked up once: the context is rebuilt for every key press.
template <typename G>
const G* group(const AppContext& app) {
  // Gives a pointer so that one lookup can serve several settings. It points into the app's model,
  // so use it within the call and don't store it.
  return app.has_singleton_model<G>() ? &app.read_model(app.get_singleton_model<G>()) : nullptr;
}
// A group that is not registered reads as off, which spares the callers a check of their own. It
// suits settings whose value converts to bool; the others are compared by hand after a null check.
template <typename S, typename G>
bool on(const G* g) {
  return g && g->template get<S>();
}

// The identifiers that name the user's settings, for bindings and the toggles that show them.
void add_setting_identifiers(const AppContext& app, kivoui::keymap::KeymapContext& context) {
  namespace gs = terminal::general_settings;
  namespace sel = settings::select;
  namespace ed = settings::editor;
  namespace keys = terminal::keys_settings;
  namespace alt = terminal::alt_screen_reporting;
  namespace blocks = terminal::block_list_settings;
  namespace vis = settings::block_visibility;
  namespace ts = terminal::settings;
  using kivo_core::channel::Channel;
  const Channel channel = kivo_core::channel::ChannelState::channel();
  // The condition is worked out before the call, so it has to cope with a null group by itself.
  // That is why the comparisons below test the pointer first.
  auto add_if = [&](bool condition, std::string_view identifier) {
    if (condition) context.add(identifier);
  };
  const auto* terminal_group = group<ts::TerminalSettings>(app);
  add_if(terminal_group && terminal_group->get<ts::Spacing>() == ts::SpacingMode::Compact, "Compact_Mode_Enabled");
  add_if(on<ts::UseAudibleBell>(terminal_group), "Use_Audible_Terminal_Bell");
  add_if(on<settings::theme::UseSystemTheme>(group<settings::theme::ThemeSettings>(app)), "Respect_System_Theme");
  const auto* general = group<gs::GeneralSettings>(app);
  add_if(on<gs::ShowShortcuts>(general) &&
             !kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::AgentModeHomepage),
         "Shortcut_Screen_On_New_Tab");
  add_if(on<gs::AgentModeHomepage>(general), "Agent_Mode_Homepage");
  add_if(on<gs::RestoreSession>(general), "Restore_Sessions");
  add_if(on<gs::LinkTooltip>(general), "Link_Tooltip");
  add_if(on<gs::ShowWarningBeforeQuitting>(general), "Quit_Warning_Modal");
  const auto* selection = group<sel::SelectionSettings>(app);
  add_if(on<sel::CopyOnSelect>(selection), "Copy_On_Select");
  add_if(on<sel::LinuxSelectionClipboard>(selection), "Linux_Selection_Clipboard");
  add_if(on<sel::MiddleClickPasteEnabled>(selection), "Middle_Click_Paste_Enabled");
  const auto* editor = group<ed::AppEditorSettings>(app);
  add_if(on<ed::AutocompleteSymbols>(editor), "Autocomplete_Symbols");
  add_if(editor && editor->get<ed::CursorBlinkEnabled>() == ed::CursorBlink::Enabled, "Cursor_Blink_Enabled");
  // The other Vim identifiers depend on this one. A Vim status bar setting left on after Vim mode
  // is switched off adds nothing.
  const bool vim = on<ed::VimModeEnabled>(editor);
  add_if(vim, "Vim_Mode_Enabled");
  add_if(vim && on<ed::VimUnnamedSystemClipboard>(editor), "Vim_Unnamed_System_Clipboard");
  add_if(vim && on<ed::VimStatusBar>(editor), "Vim_Show_Status_Bar");
  add_if(on<ed::EnableAutosuggestions>(editor), "Autosuggestions_Enabled");
  const auto* session = group<settings::SessionSettings>(app);
  add_if(on<settings::HonorPS1>(session), "Honor_PS1");
  // The block reads whole values from the group, not just switches, so it is guarded once for
  // both.
  if (session) {
    const auto& prompt = session->get<settings::SavedPrompt>();
    // Without a custom arrangement there is no same-line choice to read, and the identifier is
    // left out.
    add_if(prompt.custom && prompt.custom->same_line_prompt_enabled, "Kivo_Same_Line_Prompt_Enabled");
    add_if(session->get<settings::Notifications>().mode == settings::NotificationsMode::Enabled,
           "Notifications_Enabled");
  }
  add_if(on<settings::ssh::EnableSshWrapper>(group<settings::ssh::SshSettings>(app)), "SSH_Wrapper");
  add_if(on<terminal::kivoify::settings::EnableSshTmuxWrapper>(group<terminal::kivoify::settings::KivoifySettings>(app)),
         "SSH_Tmux_Wrapper");
  const auto* key_settings = group<keys::KeysSettings>(app);
  if (key_settings) {
    const auto& meta = key_settings->get<keys::ExtraMetaKeys>();
    add_if(meta.left_alt, "Extra_Meta_Keys_Left");
    add_if(meta.right_alt, "Extra_Meta_Keys_Right");
  }
  add_if(on<keys::QuakeModeEnabled>(key_settings), "Quake_Mode_Editor");
  add_if(on<keys::ActivationHotkeyEnabled>(key_settings), "Activation_Hotkey_Enabled");
  const auto* reporting = group<alt::AltScreenReporting>(app);
  add_if(on<alt::ScrollReportingEnabled>(reporting), "Scroll_Reporting");
  add_if(on<alt::FocusReportingEnabled>(reporting), "Focus_Reporting");
  const auto* privacy = group<settings::privacy::KivoDrivePrivacySettings>(app);
  // Bindings match these identifiers as text, so the spelling and the case have to stay as they
  // are, uneven as they look. A changed name would not fail to compile; the bindings that use it
  // would just stop matching.
  add_if(on<settings::privacy::IsTelemetryEnabled>(privacy), "telemetry");
  add_if(on<settings::privacy::IsCrashReportingEnabled>(privacy), "crash_reporting");
  const auto* block_list = group<blocks::BlockListSettings>(app);
  add_if(on<blocks::ShowJumpToBottomOfBlockButton>(block_list), "Jump_To_Bottom_Of_Block_Button_Enabled");
  add_if(on<blocks::ShowBlockDividers>(block_list), "Block_Dividers_Enabled");
  add_if(on<terminal::safe_mode_settings::SafeModeEnabled>(group<terminal::safe_mode_settings::SafeModeSettings>(app)),
         "safe_mode");
  const auto* panes = group<settings::pane::PaneSettings>(app);
  add_if(on<settings::pane::ShouldDimInactivePanes>(panes), "Dim_Inactive_Panes");
  add_if(on<settings::pane::FocusPaneOnHover>(panes), "Focus_Panes_On_Hover");
  const auto* tabs = group<tab_settings::TabSettings>(app);
  add_if(on<tab_settings::ShowIndicatorsButton>(tabs), "Tab_Indicators_Enabled");
  // Just the on-hover choice adds this identifier. A bar set to hide in full screen does not
  // count, even while the window is full screen.
  add_if(tabs && tabs->get<tab_settings::WorkspaceDecorationVisibilitySetting>() ==
                     tab_settings::WorkspaceDecorationVisibility::OnHover,
         "Hide_Workspace_Decorations");
  add_if(on<settings::alias_expansion::AliasExpansionEnabled>(
             group<settings::alias_expansion::AliasExpansionSettings>(app)),
         "Alias_Expansion_Enabled");
  add_if(on<settings::code::CodeAsDefaultEditor>(group<settings::code::CodeSettings>(app)), "Code_As_Default_Enabled");
  add_if(on<settings::gpu::PreferLowPowerGPU>(group<settings::gpu::GPUSettings>(app)), "Prefer_Low_Power_GPU");
  // The bootstrap and in-band blocks are shown only in builds of our own.
  if (channel == Channel::Dev || channel == Channel::Local) {
    const auto* visibility = group<vis::BlockVisibilitySettings>(app);
    add_if(on<vis::ShouldShowBootstrapBlock>(visibility), "Initialization_Block_Visible");
    add_if(on<vis::ShouldShowInBandCommandBlocks>(visibility), "In_Band_Command_Blocks_Visible");
  }
  add_if(on<terminal::ligature_settings::LigatureRenderingEnabled>(
             group<terminal::ligature_settings::LigatureSettings>(app)),
         "Ligature_Rendering_Enabled");
  const auto* accessibility = group<settings::accessibility::AccessibilitySettings>(app);
  add_if(accessibility && accessibility->get<settings::accessibility::AccessibilityVerbosityState>() ==
                              settings::accessibility::AccessibilityVerbosity::Verbose,
         "AccessibilityVerbosity_Verbose");
  const auto* input = group<settings::input::InputSettings>(app);
  add_if(on<settings::input::CompletionsOpenWhileTyping>(input), "Completions_Open_While_Typing");
  add_if(on<settings::input::CommandCorrections>(input), "Command_Corrections");
  add_if(on<settings::input::ErrorUnderliningEnabled>(input), "error_underlining");
  add_if(on<settings::input::SyntaxHighlighting>(input), "syntax_highlighting");
  add_if(on<settings::input::ShowHintText>(input), "Show_Input_Hint_text");
  using kivo_core::features::FeatureFlag;
  using kivo_core::features::is_enabled;
  // Both feature flags and the user's own setting are needed; any one of them being off leaves the
  // identifier out.
  add_if(is_enabled(FeatureFlag::KivoDrivePreferences) && is_enabled(FeatureFlag::KivoDrivePreferencesExperiment) &&
             on<settings::cloud_preferences::IsSettingsSyncEnabled>(
                 group<settings::cloud_preferences::CloudPreferencesSettings>(app)),
         "settings_sync");
  using kivo_core::semantic_selection::SemanticSelection;
  add_if(app.has_singleton_model<SemanticSelection>() &&
             app.read_model(app.get_singleton_model<SemanticSelection>()).smart_select_enabled(),
         "Smart_Select_Enabled");
  // Every AI identifier waits on the master switch, the active ones on the active switch too.
  namespace ai = settings::ai;
  const auto* ai_group = group<ai::AISettings>(app);
  const bool any_ai = on<ai::IsAnyAIEnabled>(ai_group);
  // The narrower switch counts only together with the master switch. With the master off and this
  // one left on, neither identifier is added.
  const bool active_ai = any_ai && on<ai::IsActiveAIEnabled>(ai_group);
  add_if(any_ai, "IsAnyAIEnabled");
  add_if(active_ai, "IsActiveAIEnabled");
  // No team workspace is known here, so no workspace policy forbids voice.
  add_if(any_ai && on<ai::VoiceInputEnabled>(ai_group) && is_enabled(FeatureFlag::VoiceInput), "IsVoiceInputEnabled");
  add_if(any_ai && on<ai::BlockAISummariesEnabled>(ai_group), "IsBlockAISummariesEnabled");
  add_if(any_ai && on<ai::AIAutoDetectionEnabled>(ai_group), "AI_Input_Autodetection");
  add_if(active_ai && on<ai::IntelligentAutosuggestionsEnabled>(ai_group), "Intelligent_Autosuggestions");
  add_if(active_ai && on<ai::AgentModeQuerySuggestionsEnabled>(ai_group), "Prompt_Suggestions");
  if (is_enabled(FeatureFlag::DebugMode)) {
    namespace debug = settings::debug;
    const auto* debug_group = group<debug::DebugSettings>(app);
    add_if(on<debug::RecordingModeEnabled>(debug_group), "Recording_Mode_Enabled");
    add_if(on<debug::AreInBandGeneratorsForAllSessionsEnabled>(debug_group), "In_Band_Generators_Enabled");
    // Follows the app's view of the network, including an offline state simulated by the debug
    // command.
    add_if(NetworkStatus::online(app), "Network_Status_Online");
    add_if(on<debug::ShowMemoryStats>(debug_group) &&
               (channel == Channel::Dev || channel == Channel::Integration || channel == Channel::Local),
           "Debug_Memory_Statistics");
  }
}

}  // namespace

// Collects the facts that key bindings can be made to depend on: the settings, the network, the
// active tab's panes and the tab's position. It needs an active tab.
kivoui::keymap::KeymapContext Workspace::keymap_context(const AppContext& app) const {
  kivoui::keymap::KeymapContext context;
  context.add("Workspace");
  add_setting_identifiers(app, context);
  if (NetworkStatus::online(app)) context.add("IsOnline");
  // Tab keys wait while a pane is dragged.
  const PaneGroup& active_group = app.read_view(active_tab().pane_group);
  if (active_group.is_pane_dragging()) context.add("Workspace_PaneDragging");
  // Looks at all panes of the active tab, so a code pane counts even when another pane has the
  // focus.
  if (std::ranges::any_of(active_group.tree().leaves(),
                          [](const pane_group::PaneId& id) { return id.pane_type == pane_group::PaneType::Code; }))
    context.add("Workspace_TextOpen");
  // The platform can close windows, so the last tab may be closed too.
  context.add("Workspace_CloseWindow");
  // Exactly one of the single-tab and multiple-tab identifiers is added. With three tabs the
  // middle one gets no edge identifier; with two, the active tab is either the leftmost or the
  // rightmost.
  if (tabs_.size() == 1) context.add("Workspace_SingleTab");
  if (tabs_.size() >= 2) {
    context.add("Workspace_MultipleTabs");
    if (active_tab_index_ == 0) {
      context.add("Workspace_LeftmostTabActive");
    } else if (active_tab_index_ + 1 == tabs_.size()) {
      context.add("Workspace_RightmostTabActive");
    }
  }
  return context;
}

namespace {

// A tab that only watches another user's shared session: the session is theirs, so it cannot
// come back at the next start.
bool only_watches_a_shared_session(const pane_group::PaneNodeSnapshot& root) {
  // A tab that is split is not a leaf and is kept, even if one of its panes just watches a shared
  // session.
  const auto* leaf = std::get_if<pane_group::LeafSnapshot>(&root.node);
  if (!leaf) return false;
  const auto* terminal = std::get_if<pane_group::TerminalPaneSnapshot>(&leaf->contents);
  return terminal && terminal->is_read_only;
}

}  // namespace

// Describes the window for the next start: for each kept tab its custom title, its tree of panes
// and its colour. The title is stored only if the user set one, so other tabs follow their panes
// again after a restore.
pane_group::WindowSnapshot Workspace::snapshot(const AppContext& app) const {
  pane_group::WindowSnapshot window;
  for (std::size_t i = 0; i < tabs_.size(); ++i) {
    const PaneGroup& group = app.read_view(tabs_[i].pane_group);
    pane_group::PaneNodeSnapshot root = group.snapshot(app);
    // A left-out active tab hands the mark to the kept tab after it, else the last one.
    if (i == active_tab_index_) window.active_tab_index = window.tabs.size();
    // The active mark has been set by now, so skipping the active tab still leaves a position to
    // use. With tabs A, B, C and B active but left out, the mark is 1, which is C in the saved
    // list.
    if (only_watches_a_shared_session(root)) continue;
    window.tabs.push_back({group.custom_title(), std::move(root), tabs_[i].color});
  }
  // If the active tab was last and left out, the mark points one past the end and is pulled back:
  // with one tab saved before it, 1 becomes 0. An empty list is skipped because its size minus one
  // would wrap around.
  if (!window.tabs.empty()) window.active_tab_index = std::min(window.active_tab_index, window.tabs.size() - 1);
  return window;
}

}  // namespace kivo::workspace
