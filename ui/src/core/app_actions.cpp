// Actions along the responder chain, keystrokes and standard actions.
#include <algorithm>

#include "core/app_context.h"
#include "log.h"

namespace kivoui::core {

namespace {
auto logger() { return kivo::log::get("kivoui::core::app"); }
}  // namespace

// Handlers under one name are kept in order of registration; dispatch_global_action runs them from
// the newest back.
void AppContext::add_global_action(std::string name, GlobalActionHandler handler) {
  global_action_handlers_[std::move(name)].push_back(std::move(handler));
}

// The dispatchers walk this chain from its back and treat earlier ids as parents. Without a
// focused view the root view stands alone. An unknown window, a focused view in a window without a
// presenter, or a window with neither focus nor root gives an empty chain.
std::vector<EntityId> AppContext::responder_chain(WindowId window) const {
  auto w = windows_.find(window);
  if (w == windows_.end()) return {};
  if (w->second.focused_view) {
    if (!presenters_.contains(window)) return {};
    return chain_from(window, *w->second.focused_view);
  }
  if (w->second.root_view) return {w->second.root_view->id()};
  return {};
}

// The chain is built from `view`, not from the focused view. Whether anything handled the action
// is not passed on to the caller.
void AppContext::dispatch_action(WindowId window, EntityId view, const Action& action) {
  if (!presenters_.contains(window)) return;
  dispatch_action_any(window, chain_from(window, view), action);
}

// Offers the action from the back of the chain and stops at the first view whose class has a
// handler. Finding a handler is what counts as handled; nothing the handler returns is looked at.
bool AppContext::dispatch_action_any(WindowId window, const std::vector<EntityId>& chain, const Action& action) {
  // Debug only: the forms carry no typed text, and every key press dispatches one.
  logger()->debug("dispatching typed action: {}", action.debug());
  // The handlers of this action type leave the table while they run, so a handler that registers
  // others cannot disturb the entry being called. A nested dispatch of the same type finds none
  // and returns false.
  auto handlers = typed_action_handlers_.extract(action.type());
  if (handlers.empty()) {
    logger()->warn("Dispatched action has no handlers: {}", action.debug());
    return false;
  }
  begin_update();
  bool handled = false;
  for (auto it = chain.rbegin(); it != chain.rend() && !handled; ++it) {
    EntityId id = *it;
    with_view_taken(window, id, [&](View& view) {
      auto h = handlers.mapped().find(TypeId::of_value(typeid(view)));
      if (h == handlers.mapped().end()) return;
      h->second(view, action, *this, window, id);
      handled = true;
    });
  }
  // Handlers registered for this action type meanwhile are dropped with the map they went into.
  typed_action_handlers_.insert_or_assign(action.type(), std::move(handlers.mapped()));
  if (!handled) logger()->warn("Action {} was dispatched, but no view handled it", action.debug());
  flush_effects();
  return handled;
}

bool AppContext::dispatch_action_with_result(WindowId window, EntityId view, const std::string& name,
                                             const AnyBox& argument) {
  if (!presenters_.contains(window)) return false;
  return dispatch_action_on_path(window, chain_from(window, view), name, argument);
}

// Offers a named action to the views and then to the global handlers. The global ones run whether
// or not a view took the action, and the result speaks for the views only.
bool AppContext::dispatch_action_on_path(WindowId window, const std::vector<EntityId>& chain, const std::string& name,
                                         const AnyBox& argument) {
  logger()->info("dispatching action for {}", name);
  begin_update();
  bool dispatched = false;
  bool handled_below = false;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    EntityId id = *it;
    with_view_taken(window, id, [&](View& view) {
      TypeId type = TypeId::of_value(typeid(view));
      auto by_type = named_view_action_handlers_.find(type);
      if (by_type == named_view_action_handlers_.end()) return;
      // Only this name's list is taken out; the entry for the view type stays, which the lookup
      // after the handlers relies on.
      auto list = by_type->second.extract(name);
      if (list.empty()) return;
      // Tested once per view, so all handlers of the view that takes the action run, even after
      // one of them returns true. Views further up then only log.
      if (handled_below) {
        logger()->info("not propagating action {} to parent view", name);
      } else {
        for (auto h = list.mapped().rbegin(); h != list.mapped().rend(); ++h) {
          bool result = (*h)(view, argument, *this, window, id);
          dispatched |= result;
          handled_below |= result;
        }
      }
      // Looked up afresh because a handler may have registered actions for other view types, which
      // can invalidate the earlier iterator.
      auto again = named_view_action_handlers_.find(type);
      if (again == named_view_action_handlers_.end()) kivo::fatal("named action handlers of a view type vanished");
      again->second.insert_or_assign(name, std::move(list.mapped()));
    });
  }
  if (!dispatched) logger()->warn("Action {} was dispatched, but no view handled it", name);
  dispatch_global_action(name, argument);
  flush_effects();
  return dispatched;
}

void AppContext::dispatch_global_action(const std::string& name, const AnyBox& argument) {
  // With the list taken out, a handler that dispatches the same name again returns here instead of
  // recursing.
  auto list = global_action_handlers_.extract(name);
  if (list.empty()) return;
  logger()->info("dispatching global action for {}", name);
  begin_update();
  for (auto h = list.mapped().rbegin(); h != list.mapped().rend(); ++h) (*h)(argument, *this);
  global_action_handlers_.insert_or_assign(name, std::move(list.mapped()));
  flush_effects();
}

void AppContext::register_global_shortcut(keymap::Keystroke keystroke, std::string action, AnyBox argument) {
  if (!platform_->global_shortcuts_supported()) return;
  // Meta is rewritten to Alt before storing, so Meta+K is kept and registered as Alt+K.
  if (keystroke.meta) {
    keystroke.meta = false;
    keystroke.alt = true;
  }
  // Keeps one entry per keystroke: a later registration replaces the earlier one.
  std::erase_if(global_shortcuts_, [&](const auto& entry) { return entry.first == keystroke; });
  global_shortcuts_.emplace_back(keystroke, GlobalShortcut{std::move(action), std::move(argument)});
  platform_->register_global_hotkey(keystroke);
}

void AppContext::unregister_global_shortcut(const keymap::Keystroke& keystroke) {
  if (!platform_->global_shortcuts_supported()) return;
  std::erase_if(global_shortcuts_, [&](const auto& entry) { return entry.first == keystroke; });
  platform_->unregister_global_hotkey(keystroke);
}

void AppContext::dispatch_global_shortcut(const keymap::Keystroke& keystroke) {
  auto it = std::ranges::find_if(global_shortcuts_, [&](const auto& entry) { return entry.first == keystroke; });
  if (it == global_shortcuts_.end()) return;
  // Moved out before the action runs, because the action may itself add or remove shortcuts and
  // shift the vector's elements.
  GlobalShortcut shortcut = std::move(it->second);
  global_shortcuts_.erase(it);
  begin_update();
  dispatch_global_action(shortcut.action, shortcut.argument);
  // The dispatched binding stays, replacing whatever the action bound to the keystroke meanwhile.
  std::erase_if(global_shortcuts_, [&](const auto& entry) { return entry.first == keystroke; });
  global_shortcuts_.emplace_back(keystroke, std::move(shortcut));
  flush_effects();
}

// Context i belongs to chain[i], and callers index both together. One missing view fails the whole
// call, while an empty chain gives an empty list even for an unknown window.
std::expected<std::vector<keymap::KeymapContext>, std::string> AppContext::keymap_contexts_for_chain(
    WindowId window, const std::vector<EntityId>& chain) const {
  std::vector<keymap::KeymapContext> contexts;
  contexts.reserve(chain.size());
  auto w = windows_.find(window);
  for (EntityId id : chain) {
    if (w == windows_.end()) return std::unexpected("View " + std::to_string(id.value) + " in responder chain does not exist");
    auto v = w->second.views.find(id);
    if (v == w->second.views.end()) {
      return std::unexpected("View " + std::to_string(id.value) + " in responder chain does not exist");
    }
    contexts.push_back(v->second->keymap_context(*this));
  }
  return contexts;
}

std::vector<keymap::BindingRef> AppContext::key_bindings_for_view(WindowId window, EntityId view) const {
  // An unknown window is fatal here, unlike in the dispatch methods, which just return.
  if (!presenters_.contains(window)) kivo::fatal("Invalid window id");
  auto contexts = keymap_contexts_for_chain(window, chain_from(window, view));
  if (!contexts) {
    logger()->error("Unable to fetch Key Bindings for View: {}", contexts.error());
    return {};
  }
  return matcher_.keymap().bindings_for_contexts(*contexts);
}

std::optional<keymap::BindingRef> AppContext::binding_for_custom_tag(
    keymap::CustomTag tag, const std::vector<keymap::KeymapContext>& contexts) const {
  // The last context is asked first, so a binding nearer the focused view wins over one from its
  // parents.
  for (auto it = contexts.rbegin(); it != contexts.rend(); ++it)
    if (auto b = matcher_.keymap().binding_for_custom_tag(tag, *it)) return b;
  return std::nullopt;
}

// Returns true when a view handled a bound action or a binding is still waiting for further keys,
// and false when the keystroke is free for other use. An error means that a view in the chain is
// gone.
std::expected<bool, std::string> AppContext::dispatch_keystroke(WindowId window, const std::vector<EntityId>& chain,
                                                                const keymap::Keystroke& keystroke, bool composing) {
  auto contexts = keymap_contexts_for_chain(window, chain);
  if (!contexts) return std::unexpected(contexts.error());
  if (composing)
    for (keymap::KeymapContext& context : *contexts) context.add("IMEOpen");
  const auto offer = [&](const keymap::Keystroke& k) {
    bool pending = false;
    for (std::size_t i = contexts->size(); i-- > 0;) {
      auto result = matcher_.push_keystroke(k, chain[i], (*contexts)[i]);
      if (result.kind == keymap::MatchResult::Kind::pending) {
        // A pending match does not end the walk: a parent may still complete a binding with this
        // same key.
        pending = true;
      } else if (result.kind == keymap::MatchResult::Kind::matched) {
        // The action starts at the view whose context matched and can only go to its parents. In a
        // chain of three, a match at i = 1 passes on the first two ids. If none of them handles
        // it, the walk goes on upwards.
        std::vector<EntityId> prefix(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        if (dispatch_action_any(window, prefix, *result.action)) return true;
      }
    }
    return pending;
  };
  // A pending sequence also ends here, so the Meta form is tried only when the original keystroke
  // neither ran an action nor began a binding.
  if (offer(keystroke)) return true;
  // Keyboards here have no Meta key: Alt is the Meta of readline-style bindings ("meta-b"), for
  // the Alt chords no binding takes as they are. With Ctrl it stays Ctrl+Alt.
  if (!keystroke.alt || keystroke.meta || keystroke.ctrl || keystroke.cmd) return false;
  keymap::Keystroke as_meta = keystroke;
  as_meta.alt = false;
  as_meta.meta = true;
  return offer(as_meta);
}

std::expected<bool, std::string> AppContext::dispatch_standard_action_on_chain(event::StandardAction action,
                                                                               WindowId window,
                                                                               const std::vector<EntityId>& chain) {
  auto contexts = keymap_contexts_for_chain(window, chain);
  if (!contexts) return std::unexpected(contexts.error());
  auto number = static_cast<std::uint8_t>(action);
  for (std::size_t i = contexts->size(); i-- > 0;) {
    keymap::KeymapContext& context = (*contexts)[i];
    // The composing state comes from the platform here, whereas dispatch_keystroke receives it
    // from its caller.
    if (platform_->is_ime_composing()) context.add("IMEOpen");
    auto binding = matcher_.keymap().binding_for_standard_action(number, context);
    if (!binding) continue;
    SharedAction bound = binding->action();  // the keymap may change while the action runs
    std::vector<EntityId> prefix(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    bool handled = dispatch_action_any(window, prefix, *bound);
    if (action == event::StandardAction::Paste && handled) {
      // The whole chain is told, including views below the one whose binding matched.
      notify_user_interaction(window, chain);
      return true;
    }
  }
  return false;
}

void AppContext::dispatch_standard_action(WindowId window, event::StandardAction action) {
  logger()->info("Dispatching standard action {}", event::debug(action));
  begin_update();
  auto chain = responder_chain(window);
  // A failure is only logged, so that flush_effects still closes the update begun above.
  if (auto r = dispatch_standard_action_on_chain(action, window, chain); !r) {
    logger()->error("error dispatching standard action: {}", r.error());
  }
  flush_effects();
}

// Goes from the front of the chain to its back, the reverse of action dispatch, and no view can
// stop it.
void AppContext::notify_user_interaction(WindowId window, const std::vector<EntityId>& chain) {
  for (EntityId id : chain) {
    with_view_taken(window, id, [&](View& view) {
      ViewContext cx(*this, window, id);
      view.on_user_interaction(cx);
    });
  }
}

}  // namespace kivoui::core
