// The pane group's action handler and default key bindings.
#include "channel/state.h"
#include "pane_group/pane_group.h"
#include "pane_group/participant_avatars.h"

namespace kivo::pane_group {
namespace {

using kivoui::keymap::BindingDescription;
using kivoui::keymap::ContextPredicate;
using kivoui::keymap::EditableBinding;
using kivoui::keymap::FixedBinding;
using kivoui::keymap::Trigger;
using P = ContextPredicate;

// Wraps one alternative, such as `A::Add{Direction::Left}`, in a shared `PaneGroupAction`, the
// type that the handler in `register_actions` is bound to.
template <class V>
kivoui::SharedAction act(V value) {
  return std::make_shared<PaneGroupAction>(std::move(value));
}

// Joins the names into one predicate, from left to right: {"PaneGroup"} with
// {"PaneGroup_PaneDragging"} gives "PaneGroup and not PaneGroup_PaneDragging". The two lists
// together must hold at least one name, because the result is dereferenced at the end.
P all_of(std::initializer_list<const char*> present, std::initializer_list<const char*> absent) {
  std::optional<P> result;
  // The first predicate becomes the result as it is, and later ones are and-ed onto it; the empty
  // optional spares a neutral "always true" start value.
  auto add = [&](P p) { result = result ? P::and_(std::move(*result), std::move(p)) : std::move(p); };
  for (const char* id : present) add(P::identifier(id));
  for (const char* id : absent) add(P::negate(P::identifier(id)));
  return *result;
}

// Navigation and resizing: not while a pane is maximized or dragged.
P navigable() { return all_of({"PaneGroup"}, {"PaneGroup_PaneMaximized", "PaneGroup_PaneDragging"}); }
// Weaker than `navigable`: it still holds while a pane is maximized. Toggling the maximized state
// depends on that, or its key could not restore the pane.
P not_dragging() { return all_of({"PaneGroup"}, {"PaneGroup_PaneDragging"}); }

// Without `keys` the binding gets an unbound trigger: it is registered under its name and
// description but has no default key.
EditableBinding editable(const char* name, const char* description, std::optional<const char*> keys, P context,
                         kivoui::SharedAction action) {
  return EditableBinding(name, BindingDescription{description, std::nullopt},
                         keys ? Trigger::keys(*keys) : Trigger::unbound(), std::move(context), std::move(action));
}

}  // namespace

// Binds the action types to their handlers, then adds the default keys that raise them. The
// lambdas only forward to the group or pane view, so the behaviour of an action is changed in
// those methods and its key or context here.
void PaneGroup::register_actions(kivoui::core::AppContext& app) {
  register_terminal_pane_factory_model(app);
  quit_warning::QuitWarningDialog::register_actions(app);
  terminal::shared_session::ShareSessionModal::register_type(app);
  terminal::share_block_modal::ShareBlockModal::register_type(app);
  app.add_action<PaneGroup, ShellFallbackBannerAction>(
      [](PaneGroup& group, const ShellFallbackBannerAction& action, kivoui::core::ViewContext& cx) {
        group.handle_shell_fallback_banner_action(action, cx);
      });
  // Header and avatar actions go to the single `PaneView`, not to the group, and each action type
  // needs its own registration.
  app.add_action<PaneView, PaneHeaderAction>(
      [](PaneView& view, const PaneHeaderAction& action, kivoui::core::ViewContext& cx) {
        view.handle_header_action(action, cx);
      });
  app.add_action<PaneView, ParticipantAvatarAction>(
      [](PaneView& view, const ParticipantAvatarAction& action, kivoui::core::ViewContext& cx) {
        view.handle_avatar_action(action, cx);
      });
  // Each key binding below carries a `PaneGroupAction`, so all of them arrive at this one handler,
  // which tells them apart by the alternative held.
  app.add_action<PaneGroup, PaneGroupAction>(
      [](PaneGroup& group, const PaneGroupAction& action, kivoui::core::ViewContext& cx) {
        group.handle_action(action, cx);
      });

  using A = PaneGroupAction;
  auto& keymap = app.keymap();
  // A second set of keys for the four directional moves, beside the editable "cmdorctrl-alt" ones
  // below. Both sets use the same context, so a change to when navigation is allowed belongs in
  // `navigable`.
  keymap.add_fixed_bindings({
      FixedBinding::make("cmdorctrl-meta-left", act(A::NavigateLeft{}), navigable()),
      FixedBinding::make("cmdorctrl-meta-right", act(A::NavigateRight{}), navigable()),
      FixedBinding::make("cmdorctrl-meta-up", act(A::NavigateUp{}), navigable()),
      FixedBinding::make("cmdorctrl-meta-down", act(A::NavigateDown{}), navigable()),
  });
  // Closing asks only for "PaneGroup", so unlike the other entries here it also applies while a
  // pane is maximized or dragged. Splitting left and up starts without keys; splitting down and
  // right has defaults further below.
  keymap.add_editable_bindings({
      editable("pane_group:close_current_session", "Close Current Session", "ctrl-shift-W", P::identifier("PaneGroup"),
               act(A::RemoveActive{})),
      editable("pane_group:add_left", "Split pane left", std::nullopt, not_dragging(), act(A::Add{Direction::Left})),
      editable("pane_group:add_up", "Split pane up", std::nullopt, not_dragging(), act(A::Add{Direction::Up})),
      editable("pane_group:navigate_left", "Switch panes left", "cmdorctrl-alt-left", navigable(),
               act(A::NavigateLeft{})),
      editable("pane_group:navigate_right", "Switch panes right", "cmdorctrl-alt-right", navigable(),
               act(A::NavigateRight{})),
      editable("pane_group:navigate_up", "Switch panes up", "cmdorctrl-alt-up", navigable(), act(A::NavigateUp{})),
      editable("pane_group:navigate_down", "Switch panes down", "cmdorctrl-alt-down", navigable(),
               act(A::NavigateDown{})),
  });
  // Resizing has no default keys, and shares the navigation context because it is excluded in the
  // same two states.
  keymap.add_editable_bindings({
      editable("pane_group:resize_left", "Resize pane > Move divider left", std::nullopt, navigable(),
               act(A::ResizeLeft{})),
      editable("pane_group:resize_right", "Resize pane > Move divider right", std::nullopt, navigable(),
               act(A::ResizeRight{})),
      editable("pane_group:resize_up", "Resize pane > Move divider up", std::nullopt, navigable(),
               act(A::ResizeUp{})),
      editable("pane_group:resize_down", "Resize pane > Move divider down", std::nullopt, navigable(),
               act(A::ResizeDown{})),
  });
  // Previous and next require "PaneGroup_MultiplePanes" but do not exclude a maximized pane, so
  // they still work where the directional moves are off. With a single pane their context does not
  // match.
  keymap.add_editable_bindings({
      editable("pane_group:add_down", "Split pane down", "ctrl-shift-E", not_dragging(), act(A::Add{Direction::Down})),
      editable("pane_group:add_right", "Split pane right", "ctrl-shift-D", not_dragging(),
               act(A::Add{Direction::Right})),
      editable("pane_group:navigate_prev", "Activate previous pane", "ctrl-shift-{",
               all_of({"PaneGroup", "PaneGroup_MultiplePanes"}, {"PaneGroup_PaneDragging"}), act(A::NavigatePrev{})),
      editable("pane_group:navigate_next", "Activate next pane", "ctrl-shift-}",
               all_of({"PaneGroup", "PaneGroup_MultiplePanes"}, {"PaneGroup_PaneDragging"}), act(A::NavigateNext{})),
      editable("pane_group:toggle_maximize_pane", "Toggle Maximize Active Pane", "cmdorctrl-shift-enter",
               not_dragging(), act(A::ToggleMaximizePane{})),
  });
  // The Integration channel also gets the close key as a fixed binding, with the same action and
  // context as the editable one above. This follows the build's channel, not the KIVO_INTEGRATION
  // variable.
  if (kivo_core::channel::ChannelState::channel() == kivo_core::channel::Channel::Integration)
    keymap.add_fixed_bindings({FixedBinding::make("ctrl-shift-W", act(A::RemoveActive{}), P::identifier("PaneGroup"))});
}

}  // namespace kivo::pane_group
