// Key bindings: what triggers an action, in which view contexts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/action.h"
#include "keymap/context.h"
#include "keymap/keystroke.h"

namespace kivoui::keymap {

using CustomTag = std::uint32_t;

// What sets a binding off. Equality compares the alternative as well as its content, so Standard 3
// and Custom 3 are different triggers, while two Unbound triggers are equal.
struct Trigger {
  struct Keystrokes { std::vector<Keystroke> keys; friend bool operator==(const Keystrokes&, const Keystrokes&) = default; };
  struct Standard { std::uint8_t action; friend bool operator==(Standard, Standard) = default; };
  struct Custom { CustomTag tag; friend bool operator==(Custom, Custom) = default; };
  struct Unbound { friend bool operator==(Unbound, Unbound) = default; };
  std::variant<Keystrokes, Standard, Custom, Unbound> value;

  // Meant for texts known to be valid: parse_keystroke_sequence treats a malformed one as fatal.
  // Use try_parse_keystroke_sequence for text that may be wrong.
  static Trigger keys(std::string_view text) { return {Keystrokes{parse_keystroke_sequence(text)}}; }
  static Trigger unbound() { return {Unbound{}}; }
  static Trigger custom(CustomTag tag) { return {Custom{tag}}; }
  static Trigger standard(std::uint8_t action) { return {Standard{action}}; }

  // Null means the trigger is of another kind, which differs from a pointer to an empty sequence.
  // The pointer is valid while this trigger is alive and unchanged.
  const std::vector<Keystroke>* keystrokes() const {
    auto* k = std::get_if<Keystrokes>(&value);
    return k ? &k->keys : nullptr;
  }
  bool is_unbound() const { return std::holds_alternative<Unbound>(value); }
  bool is_custom(CustomTag tag) const {
    auto* c = std::get_if<Custom>(&value);
    return c && c->tag == tag;
  }
  friend bool operator==(const Trigger&, const Trigger&) = default;
};

struct BindingDescription {
  std::string description;
  // The keys are views, so their text must outlive the map; the descriptions are owned.
  std::optional<std::unordered_map<std::string_view, std::string>> custom;

  const std::string& in_context(std::optional<std::string_view> key) const;
};

using EnabledFn = bool (*)();

std::uint64_t next_binding_id();

// A binding without a name or a user override: its trigger can change only through direct
// assignment, as Keymap does when it resolves a custom tag.
struct FixedBinding {
  FixedBinding(std::optional<BindingDescription> description, Trigger trigger, ContextPredicate context,
               SharedAction action);

  std::optional<BindingDescription> description;
  Trigger trigger;
  ContextPredicate context;
  SharedAction action;
  // Null means enabled. Otherwise the function is called on each is_enabled(), so the answer can
  // change between lookups without registering the binding again.
  EnabledFn enabled = nullptr;
  // A view that owns nothing; settings_group_name() returns literals, which satisfy this.
  std::optional<std::string_view> group;
  // Drawn when the constructor runs. Copies and moves keep the id, so the copy Keymap puts in its
  // custom list can be matched with the original.
  std::uint64_t id = next_binding_id();

  static FixedBinding make(std::string_view keys, SharedAction action, ContextPredicate context);
  static FixedBinding unbound(std::string description, SharedAction action, ContextPredicate context);
  static FixedBinding custom(CustomTag tag, SharedAction action, std::string description, ContextPredicate context);

  // Has the same name as the method in EditableBinding, so the keymap's generic lookups can treat
  // both kinds alike.
  const Trigger& effective_trigger() const { return trigger; }
  bool is_enabled() const { return !enabled || enabled(); }
};

// A binding that can be found by name and rebound. The default trigger is kept beside the user's,
// so clearing user_trigger is enough to restore it.
struct EditableBinding {
  EditableBinding(std::string name, BindingDescription description, Trigger default_trigger, ContextPredicate context,
                  SharedAction action)
      : name(std::move(name)),
        description(std::move(description)),
        default_trigger(std::move(default_trigger)),
        context(std::move(context)),
        action(std::move(action)) {}

  std::string name;
  BindingDescription description;
  Trigger default_trigger;
  std::optional<Trigger> user_trigger;
  ContextPredicate context;
  SharedAction action;
  EnabledFn enabled = nullptr;
  std::optional<std::string_view> group;
  std::uint64_t id = next_binding_id();

  // A present user trigger wins even if it is Unbound, which is how a binding can be left without
  // a shortcut while its default is still recorded.
  const Trigger& effective_trigger() const { return user_trigger ? *user_trigger : default_trigger; }
  bool is_enabled() const { return !enabled || enabled(); }
};

// A binding as listings see it: one of the two kinds, by reference into the keymap.
struct BindingRef {
  // One of the two pointers must be set, since the accessors read `editable` without a check when
  // `fixed` is null. They point into the keymap's vectors, so adding bindings may invalidate a
  // stored reference.
  const FixedBinding* fixed = nullptr;
  const EditableBinding* editable = nullptr;

  const Trigger& trigger() const {
    if (fixed) return fixed->trigger;
    return editable->effective_trigger();
  }
  const SharedAction& action() const {
    if (fixed) return fixed->action;
    return editable->action;
  }
  const ContextPredicate& context() const {
    if (fixed) return fixed->context;
    return editable->context;
  }
  // The default trigger when a user trigger replaced it.
  const Trigger* replaced_default() const {
    // Null for fixed bindings and for editable ones still on their default.
    return editable && editable->user_trigger ? &editable->default_trigger : nullptr;
  }
};

// A settings-page toggle, registered as an "enable" and a "disable" binding of which exactly one
// applies at a time.
struct ToggleBindings {
  ToggleBindings(ContextPredicate enable, ContextPredicate disable, SharedAction action, std::string enable_text,
                 std::string disable_text)
      : enable_predicate(std::move(enable)),
        disable_predicate(std::move(disable)),
        action(std::move(action)),
        enable_description(std::move(enable_text)),
        disable_description(std::move(disable_text)) {}

  ContextPredicate enable_predicate;
  ContextPredicate disable_predicate;
  SharedAction action;
  std::string enable_description;
  std::string disable_description;
  EnabledFn enabled = nullptr;
  // When absent, to_fixed() gives both bindings an unbound trigger: they can be listed but have no
  // key.
  std::optional<CustomTag> custom_tag;
  std::uint8_t group_code = 0;
  // When false, Keymap::register_toggles skips the toggle altogether.
  bool register_flag = true;

  static ToggleBindings make(std::string_view toggle_name, SharedAction action, const ContextPredicate& page,
                             std::string_view flag);
  // The fixed "enable" and "disable" bindings of the toggle.
  std::pair<FixedBinding, FixedBinding> to_fixed() const;
};

// Name of a settings group code; 0 and anything above 10 are "settings".
std::string_view settings_group_name(std::uint8_t code);

}  // namespace kivoui::keymap
