/*
 * Registers key bindings and answers which one applies to a tag, an action or a chain of view
 * contexts. Registration tries to turn custom tags into keystrokes; bindings whose tag stays
 * unresolved are also copied to separate lists, which serve lookups by tag. The other lookups walk
 * the main lists in precedence order and test enablement and context at that moment. The tag
 * resolver must be set before bindings are added, because earlier ones are not resolved again.
 */
#include "keymap/keymap.h"

#include <type_traits>
#include <unordered_set>
#include <variant>

#include "event/event.h"

namespace kivoui::keymap {

// Replaces a custom tag by a one-key sequence. Other triggers, a missing resolver and a tag
// without a keystroke leave it unchanged.
void Keymap::resolve_custom(Trigger& trigger) const {
  auto* custom = std::get_if<Trigger::Custom>(&trigger.value);
  if (!custom || !resolver_) return;
  if (auto keystroke = resolver_(custom->tag)) trigger = Trigger{Trigger::Keystrokes{{std::move(*keystroke)}}};
}

void Keymap::add_fixed_bindings(std::vector<FixedBinding> bindings) {
  for (FixedBinding& b : bindings) {
    resolve_custom(b.trigger);
    // The test follows resolution, so a tag that got a keystroke is no longer found by
    // binding_for_custom_tag. The copy must be made before the move below empties `b`.
    if (std::holds_alternative<Trigger::Custom>(b.trigger.value)) custom_fixed_.push_back(b);
    fixed_.push_back(std::move(b));
  }
}

void Keymap::add_editable_bindings(std::vector<EditableBinding> bindings) {
  for (EditableBinding& b : bindings) {
    // A user trigger already present is left as it is; only the default goes through the resolver.
    resolve_custom(b.default_trigger);
    if (std::holds_alternative<Trigger::Custom>(b.default_trigger.value)) custom_editable_.push_back(b);
    editable_.push_back(std::move(b));
  }
}

// For toggles A and B the order is enable A, enable B, disable A, disable B. Lookups run backwards
// and so meet disable B first.
void Keymap::register_toggles(const std::vector<ToggleBindings>& toggles) {
  std::vector<FixedBinding> enables, disables;
  for (const ToggleBindings& t : toggles) {
    if (!t.register_flag) continue;
    auto [enable, disable] = t.to_fixed();
    enables.push_back(std::move(enable));
    disables.push_back(std::move(disable));
  }
  add_fixed_bindings(std::move(enables));
  add_fixed_bindings(std::move(disables));
}

void Keymap::set_custom_trigger(std::string_view name, std::optional<Trigger> trigger) {
  // The custom list holds separate copies, so both must change or tag lookups would still see the
  // old trigger. Every binding with the name is updated, not just the newest.
  for (auto* list : {&editable_, &custom_editable_})
    for (EditableBinding& b : *list)
      if (b.name == name) b.user_trigger = trigger;
}

std::optional<BindingRef> Keymap::binding_for_custom_tag(CustomTag tag, const KeymapContext& context) const {
  for (auto it = custom_editable_.rbegin(); it != custom_editable_.rend(); ++it) {
    if (!it->is_enabled()) continue;
    // A rebound binding still answers to its default tag, so a menu item sending that tag keeps
    // working after the user picks another key. With default tag 5 and user trigger tag 7, it
    // answers to both.
    bool answers = it->effective_trigger().is_custom(tag) || (it->user_trigger && it->default_trigger.is_custom(tag));
    // The reference points to the copy in the custom list. To match it with an entry of
    // editable_bindings(), compare ids, not addresses.
    if (answers && it->context.eval(context)) return BindingRef{nullptr, &*it};
  }
  for (auto it = custom_fixed_.rbegin(); it != custom_fixed_.rend(); ++it) {
    if (it->is_enabled() && it->trigger.is_custom(tag) && it->context.eval(context)) return BindingRef{&*it, nullptr};
  }
  return std::nullopt;
}

std::optional<BindingRef> Keymap::binding_for_standard_action(std::uint8_t action, const KeymapContext& context) const {
  std::optional<BindingRef> found;
  for_each_in_precedence([&](const auto& binding, BindingRef b) {
    auto* standard = std::get_if<Trigger::Standard>(&binding.effective_trigger().value);
    // The cheap tests come before the context evaluation. Once `found` is set the callback returns
    // true, which ends the walk at the highest precedence match.
    if (binding.is_enabled() && standard && standard->action == action && binding.context.eval(context)) found = b;
    return found.has_value();
  });
  return found;
}

std::optional<BindingRef> Keymap::binding_for_action(const Action& action, const KeymapContext& context) const {
  std::optional<BindingRef> found;
  for_each_in_precedence([&](const auto& binding, BindingRef b) {
    // Actions are matched by address: an equal action in another object does not count, so callers
    // must pass the very object the binding holds.
    if (binding.is_enabled() && binding.action.get() == &action && binding.context.eval(context)) found = b;
    return found.has_value();
  });
  return found;
}

std::vector<BindingRef> Keymap::bindings_for_contexts(const std::vector<KeymapContext>& contexts) const {
  std::vector<BindingRef> result;
  std::vector<const Trigger*> seen;  // few distinct triggers per chain; a linear scan beats hashing them
  // Walks from the innermost context outwards, so the first binding seen for a trigger is the one
  // that wins. If both an inner view and the root bind ctrl-s, the root's is dropped.
  for (auto ctx = contexts.rbegin(); ctx != contexts.rend(); ++ctx) {
    for_each_in_precedence([&](const auto& binding, BindingRef b) {
      if (!binding.is_enabled() || !binding.context.eval(*ctx)) return false;
      // Refers to the trigger inside the keymap, not to a copy, so its address can be kept in
      // `seen` after this callback returns.
      const Trigger& trigger = binding.effective_trigger();
      // Unbound triggers compare equal to each other, so the duplicate test would let through just
      // the first.
      if (trigger.is_unbound()) {
        result.push_back(b);
      } else if (std::none_of(seen.begin(), seen.end(), [&](const Trigger* t) { return *t == trigger; })) {
        seen.push_back(&trigger);
        result.push_back(b);
      }
      // False keeps the walk going, since all candidates are wanted here.
      return false;
    });
  }
  return result;
}

std::optional<Keystroke> Keymap::keystroke_label(const Trigger& trigger) const {
  return std::visit(
      [&](const auto& t) -> std::optional<Keystroke> {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, Trigger::Keystrokes>) {
          // An empty sequence, as parsed from blank text, has no first key to return.
          if (t.keys.empty()) return std::nullopt;
          // For "ctrl-k ctrl-s" the label is ctrl-k.
          return t.keys.front();
        } else if constexpr (std::is_same_v<T, Trigger::Standard>) {
          switch (static_cast<event::StandardAction>(t.action)) {
            case event::StandardAction::HideOtherApps: return parse_keystroke_sequence("cmdorctrl-alt-h").front();
            case event::StandardAction::Paste: return parse_keystroke_sequence("v").front();
            default: return std::nullopt;
          }
        } else if constexpr (std::is_same_v<T, Trigger::Custom>) {
          // Asks the resolver afresh, so a tag unresolved at registration can still get a label if
          // the resolver now knows it.
          return resolver_ ? resolver_(t.tag) : std::nullopt;
        } else {
          return std::nullopt;
        }
      },
      trigger.value);
}

std::optional<Keystroke> Keymap::label_keystroke_for_action(std::string_view name) const {
  for (auto it = editable_.rbegin(); it != editable_.rend(); ++it) {
    // Disabled bindings are passed over, so an older enabled one of the same name can supply the
    // label. The effective trigger is used, so the label follows a user's rebinding.
    if (it->name == name && it->is_enabled()) return keystroke_label(it->effective_trigger());
  }
  return std::nullopt;
}

std::optional<std::string> Keymap::keystroke_for_action(std::string_view name) const {
  auto keystroke = label_keystroke_for_action(name);
  if (!keystroke) return std::nullopt;
  return keystroke->displayed();
}

}  // namespace kivoui::keymap
