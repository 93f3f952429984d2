/*
 * Builds the bindings that pair a trigger with an action and a context predicate. A settings
 * toggle goes through two stages: make() derives two opposite predicates and the texts from one
 * flag, and to_fixed() later turns them into two ordinary fixed bindings, so optional fields can
 * be set in between. Bindings built here draw their ids from one process-wide counter.
 */
#include "keymap/binding.h"

namespace kivoui::keymap {

// Ids start at 0 and follow construction order. The atomic increment keeps them distinct even when
// bindings are built on several threads.
std::uint64_t next_binding_id() {
  static std::atomic<std::uint64_t> counter{0};
  return counter.fetch_add(1, std::memory_order_seq_cst);
}

// Falls back to the general description when no key is given, there is no custom map, or the key
// is not in it. The result refers into this object and must not outlive it.
const std::string& BindingDescription::in_context(std::optional<std::string_view> key) const {
  if (key && custom) {
    auto it = custom->find(*key);
    if (it != custom->end()) return it->second;
  }
  return description;
}

FixedBinding::FixedBinding(std::optional<BindingDescription> description, Trigger trigger, ContextPredicate context,
                           SharedAction action)
    : description(std::move(description)),
      trigger(std::move(trigger)),
      context(std::move(context)),
      action(std::move(action)) {}

FixedBinding FixedBinding::make(std::string_view keys, SharedAction action, ContextPredicate context) {
  return FixedBinding(std::nullopt, Trigger::keys(keys), std::move(context), std::move(action));
}

FixedBinding FixedBinding::unbound(std::string description, SharedAction action, ContextPredicate context) {
  return FixedBinding(BindingDescription{std::move(description), std::nullopt}, Trigger::unbound(), std::move(context),
                      std::move(action));
}

FixedBinding FixedBinding::custom(CustomTag tag, SharedAction action, std::string description,
                                  ContextPredicate context) {
  return FixedBinding(BindingDescription{std::move(description), std::nullopt}, Trigger::custom(tag),
                      std::move(context), std::move(action));
}

// Both predicates include `page` and differ in the sign of `flag`. With the page matching and the
// flag reported, the first gives true && !true = false and the second true && true = true. Off the
// page both are false.
ToggleBindings ToggleBindings::make(std::string_view toggle_name, SharedAction action, const ContextPredicate& page,
                                    std::string_view flag) {
  using P = ContextPredicate;
  return ToggleBindings(P::and_(page, P::negate(P::identifier(flag))), P::and_(page, P::identifier(flag)),
                        std::move(action), "Enable " + std::string(toggle_name), "Disable " + std::string(toggle_name));
}

std::string_view settings_group_name(std::uint8_t code) {
  static constexpr std::string_view names[] = {"settings",      "close",         "navigation",         "kivo_ai",
                                               "workflows",     "notebooks",     "folders",            "keyboard_shortcuts",
                                               "autoupdate",    "notifications", "env_var_collections"};
  // The array has 11 names, so code 10 is the last valid index and 11 falls back to the first
  // name.
  return code < std::size(names) ? names[code] : names[0];
}

std::pair<FixedBinding, FixedBinding> ToggleBindings::to_fixed() const {
  Trigger trigger = custom_tag ? Trigger::custom(*custom_tag) : Trigger::unbound();
  auto make = [&](const std::string& description, const ContextPredicate& predicate) {
    // Each call constructs a new binding, so the two halves share action and trigger but have
    // different ids.
    FixedBinding b(BindingDescription{description, std::nullopt}, trigger, predicate, action);
    b.enabled = enabled;
    b.group = settings_group_name(group_code);
    return b;
  };
  return {make(enable_description, enable_predicate), make(disable_description, disable_predicate)};
}

}  // namespace kivoui::keymap
