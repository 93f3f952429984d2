// The workspace's action handler and default key bindings.
#include "channel/state.h"
#include "features/feature_flag.h"
#include "terminal/shared_session/manager.h"
#include "workspace/global_actions.h"
#include "workspace/undo_close_stack.h"
#include "workspace/workspace.h"

namespace kivo::workspace {
namespace {

using kivoui::keymap::BindingDescription;
using kivoui::keymap::ContextPredicate;
using kivoui::keymap::EditableBinding;
using kivoui::keymap::FixedBinding;
using kivoui::keymap::Trigger;
using P = ContextPredicate;

// Builds the shared action a binding carries. The payload is fixed at registration, so a binding
// that needs another index or number needs its own action. A type that is not one of the action's
// variants fails to compile.
template <class V>
kivoui::SharedAction act(V value) {
  return std::make_shared<WorkspaceAction>(std::move(value));
}

P workspace() { return P::identifier("Workspace"); }
// `left` is taken by value, so a predicate kept in a variable can be extended several times
// without changing it.
P with(P left, const char* id) { return P::and_(std::move(left), P::identifier(id)); }
// Holds only while `left` holds and the identifier is absent from the context.
P without(P left, const char* id) { return P::and_(std::move(left), P::negate(P::identifier(id))); }

// Without `keys` the binding is still registered under its name and description, only with an
// unbound trigger. `group` is set after construction, and nullopt leaves the binding without one.
EditableBinding editable(std::string name, std::string description, std::optional<const char*> keys, P context,
                         kivoui::SharedAction action, std::optional<std::string_view> group) {
  EditableBinding binding(std::move(name), BindingDescription{std::move(description), std::nullopt},
                          keys ? Trigger::keys(*keys) : Trigger::unbound(), std::move(context), std::move(action));
  binding.group = group;
  return binding;
}

// Present only while creating shared sessions is switched on.
EditableBinding shares_sessions(EditableBinding binding) {
  // The flag is read inside the predicate, so each evaluation sees its current value rather than
  // the one at registration.
  binding.enabled = [] { return kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::CreatingSharedSessions); };
  return binding;
}

// Unlike `editable`, this takes no name and no group: a fixed binding is known by its description
// and keys alone.
FixedBinding fixed(const char* description, const char* keys, P context, kivoui::SharedAction action) {
  return FixedBinding(BindingDescription{description, std::nullopt}, Trigger::keys(keys), std::move(context),
                      std::move(action));
}

}  // namespace

// Registers the typed action handlers first, then the models and global commands, and the key
// bindings last. Each binding below carries a `WorkspaceAction`, which the first handler passes to
// the workspace it was dispatched to.
void Workspace::register_actions(kivoui::core::AppContext& app) {
  // One handler serves all variants of the action, so a new command needs no further registration
  // here; `handle_action` receives it with its payload.
  app.add_action<Workspace, WorkspaceAction>(
      [](Workspace& workspace, const WorkspaceAction& action, kivoui::core::ViewContext& cx) {
        workspace.handle_action(action, cx);
      });

  // Opening the prompt editor is an action type of its own and not a `WorkspaceAction` variant,
  // hence the second handler. Only the action's source is passed on.
  app.add_action<Workspace, prompt_editor::OpenPromptEditor>(
      [](Workspace& workspace, const prompt_editor::OpenPromptEditor& action, kivoui::core::ViewContext& cx) {
        workspace.open_prompt_editor(action.source, cx);
      });
  prompt_editor::PromptEditorModal::register_actions(app);

  DismissibleToastStack::register_type(app);
  // The stack is registered ahead of the global commands, because `app:undo_close` among them
  // reopens tabs from it.
  UndoCloseStack::register_singleton(app);
  terminal::shared_session::Manager::register_singleton(app);
  register_global_actions(app);

  using A = WorkspaceAction;
  auto& keymap = app.keymap();
  // Only our own builds offer the crash and the stop; the handlers refuse them elsewhere too.
  using kivo_core::channel::Channel;
  // The channel is read once, at registration, so in other channels these two bindings do not
  // exist at all. `debug_actions_available` tests for the same two channels separately; a change
  // to one does not reach the other.
  if (const Channel channel = kivo_core::channel::ChannelState::channel();
      channel == Channel::Dev || channel == Channel::Local) {
    keymap.add_editable_bindings({
        editable("workspace:crash", "Crash the app (for testing sentry-native)", std::nullopt, workspace(),
                 act(A::Crash{}), std::nullopt),
        editable("workspace:panic", "Trigger a panic (for testing the in-process error reporting)", std::nullopt,
                 workspace(), act(A::Panic{}), std::nullopt),
    });
  }
  // The debug information entry has no keys. The two tab switches need the multiple-tabs
  // identifier, so with it absent their keys do not match here. The shifted plus and underscore
  // carry the same actions as the editable `=` and `-` bindings further down, so the font size
  // keys work with Shift held as well.
  keymap.add_fixed_bindings({
      FixedBinding::unbound("Dump debug info", act(A::DumpDebugInfo{}), workspace()),
      fixed("Switch to next tab", "ctrl-tab", with(workspace(), "Workspace_MultipleTabs"), act(A::CycleNextSession{})),
      fixed("Switch to previous tab", "ctrl-shift-tab", with(workspace(), "Workspace_MultipleTabs"),
            act(A::CyclePrevSession{})),
      fixed("Create New Window", "ctrl-shift-N", workspace(), act(A::AddWindow{})),
      fixed("Increase font size", "shift-cmdorctrl-+", workspace(), act(A::IncreaseFontSize{})),
      fixed("Decrease font size", "shift-cmdorctrl-_", workspace(), act(A::DecreaseFontSize{})),
  });

  // This array and the next two are read with one shared index and must stay equal in length and
  // order. Index 2, for example, gives "Switch to 3rd tab", `workspace:activate_third_tab` and
  // `cmdorctrl-3`.
  static constexpr const char* ordinals[] = {"1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th"};
  static constexpr const char* names[] = {"first", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth"};
  static constexpr const char* keys[] = {"cmdorctrl-1", "cmdorctrl-2", "cmdorctrl-3", "cmdorctrl-4",
                                         "cmdorctrl-5", "cmdorctrl-6", "cmdorctrl-7", "cmdorctrl-8"};
  std::vector<EditableBinding> tabs;
  // The bound of 8 has to match the arrays' length. The action takes a number counted from one,
  // hence `i + 1`: index 0 is bound to `cmdorctrl-1` and carries 1.
  for (std::size_t i = 0; i < 8; ++i)
    tabs.push_back(editable(std::string("workspace:activate_") + names[i] + "_tab",
                            std::string("Switch to ") + ordinals[i] + " tab", keys[i], workspace(),
                            act(A::ActivateTabByNumber{i + 1}), "navigation"));
  // The digit 9 stands for the last tab rather than the ninth, which is why the loop above stops
  // at eight.
  tabs.push_back(editable("workspace:activate_last_tab", "Switch to last tab", "cmdorctrl-9", workspace(),
                          act(A::ActivateLastTab{}), "navigation"));
  // Shared by the bindings that step through or move tabs: there must be more than one tab, and no
  // pane may be in the middle of a drag. Each use below takes a copy.
  P switchable = without(with(workspace(), "Workspace_MultipleTabs"), "Workspace_PaneDragging");
  tabs.push_back(editable("workspace:activate_prev_tab", "Activate previous tab", "ctrl-pageup", switchable,
                          act(A::ActivatePrevTab{}), std::nullopt));
  tabs.push_back(editable("workspace:activate_next_tab", "Activate next tab", "ctrl-pagedown", switchable,
                          act(A::ActivateNextTab{}), "navigation"));
  // A new tab makes sense beside a single one, so this leaves out the multiple-tabs condition and
  // is held back only during a pane drag.
  tabs.push_back(editable("workspace:new_tab", "Create new tab", "ctrl-shift-T",
                          without(workspace(), "Workspace_PaneDragging"), act(A::AddTab{}), std::nullopt));
  // The leftmost tab has no place further left, so the binding does not match while that tab is
  // active.
  tabs.push_back(editable("workspace:move_tab_left", "Move tab left", "shift-ctrl-pageup",
                          without(without(switchable, "Workspace_LeftmostTabActive"), "Workspace_PaneDragging"),
                          act(A::MoveActiveTabLeft{}), "navigation"));
  // The mirror of the binding above, held back while the rightmost tab is active.
  tabs.push_back(editable("workspace:move_tab_right", "Move tab right", "shift-ctrl-pagedown",
                          without(without(switchable, "Workspace_RightmostTabActive"), "Workspace_PaneDragging"),
                          act(A::MoveActiveTabRight{}), "navigation"));
  // The list is handed over whole, and `tabs` is not read again after this.
  keymap.add_editable_bindings(std::move(tabs));

  // Closing the current tab needs either several tabs or the `Workspace_CloseWindow` identifier;
  // with one tab and no such identifier it does not match. The two notification entries share one
  // toggle action and have opposite contexts, so just the one that describes the coming change
  // matches: with notifications enabled, that is "Turn notifications off". Reopening a closed
  // session uses an always-true context instead of the workspace's.
  keymap.add_editable_bindings({
      editable("workspace:close_window", "Close Window", std::nullopt, workspace(), act(A::CloseWindow{}), "close"),
      editable("workspace:close_active_tab", "Close the current tab", std::nullopt,
               P::and_(workspace(), P::or_(P::identifier("Workspace_CloseWindow"),
                                           P::identifier("Workspace_MultipleTabs"))),
               act(A::CloseActiveTab{}), "close"),
      editable("workspace:close_other_tabs", "Close other tabs", std::nullopt, workspace(),
               act(A::CloseNonActiveTabs{}), "close"),
      editable("workspace:close_tabs_right_active_tab", "Close tabs to the right", std::nullopt, workspace(),
               act(A::CloseTabsRightActiveTab{}), "close"),
      editable("workspace:increase_font_size", "Increase font size", "cmdorctrl-=", workspace(),
               act(A::IncreaseFontSize{}), "settings"),
      editable("workspace:decrease_font_size", "Decrease font size", "cmdorctrl--", workspace(),
               act(A::DecreaseFontSize{}), "settings"),
      editable("workspace:reset_font_size", "Reset font size to default", "cmdorctrl-0", workspace(),
               act(A::ResetFontSize{}), "settings"),
      editable("workspace:toggle_mouse_reporting", "Toggle Mouse Reporting", std::nullopt, workspace(),
               act(A::ToggleMouseReporting{}), std::nullopt),
      editable("workspace:toggle_block_snackbar", "Toggle sticky command header", std::nullopt, workspace(),
               act(A::ToggleBlockSnackbar{}), "settings"),
      editable("workspace:terminate_app", "Quit Kivo", std::nullopt, workspace(), act(A::TerminateApp{}), "close"),
      editable("workspace:toggle_notifications_on", "Turn notifications on", std::nullopt,
               without(workspace(), "Notifications_Enabled"), act(A::ToggleNotifications{}), "notifications"),
      editable("workspace:toggle_notifications_off", "Turn notifications off", std::nullopt,
               with(workspace(), "Notifications_Enabled"), act(A::ToggleNotifications{}), "notifications"),
      editable("workspace:rename_active_tab", "Rename the current tab", std::nullopt, workspace(),
               act(A::RenameActiveTab{}), "settings"),
      shares_sessions(editable("workspace:share_new_session", "Share New Session", std::nullopt, workspace(),
                               act(A::ShareSessionInNewTab{}), std::nullopt)),
      // Everywhere in the window, a terminal's keys included.
      editable("app:reopen_closed_session", "Reopen closed session", "ctrl-alt-t", P::always(),
               act(A::ReopenClosedSession{}), std::nullopt),
  });
}

}  // namespace kivo::workspace
