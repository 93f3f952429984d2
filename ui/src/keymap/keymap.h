// The application-wide table of key bindings.
//
// Fixed bindings are anonymous; editable ones have a name, a default trigger and an optional
// user trigger. Nothing is removed or reordered: precedence is decided at lookup time (editable
// before fixed, and within each list the most recently registered first). UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keymap/binding.h"

namespace kivoui::keymap {

class Keymap {
 public:
  using CustomTagResolver = std::function<std::optional<Keystroke>(CustomTag)>;

  void add_fixed_bindings(std::vector<FixedBinding> bindings);
  void add_editable_bindings(std::vector<EditableBinding> bindings);
  // Every toggle with its register flag becomes two fixed bindings: enables first, then disables.
  void register_toggles(const std::vector<ToggleBindings>& toggles);
  // An absent trigger restores the default; unknown names change nothing.
  void set_custom_trigger(std::string_view name, std::optional<Trigger> trigger);
  void set_custom_tag_resolver(CustomTagResolver resolver) { resolver_ = std::move(resolver); }

  const std::vector<FixedBinding>& fixed_bindings() const { return fixed_; }
  const std::vector<EditableBinding>& editable_bindings() const { return editable_; }

  std::optional<BindingRef> binding_for_custom_tag(CustomTag tag, const KeymapContext& context) const;
  std::optional<BindingRef> binding_for_standard_action(std::uint8_t action, const KeymapContext& context) const;
  // The shortcut a menu shows for an action: editable list first, each list last entry first.
  std::optional<BindingRef> binding_for_action(const Action& action, const KeymapContext& context) const;
  // The bindings that apply along a chain of contexts (root first): per trigger the innermost
  // context wins; unbound bindings are all listed.
  std::vector<BindingRef> bindings_for_contexts(const std::vector<KeymapContext>& contexts) const;

  // The keystroke that labels a trigger in menus, tooltips and hints: a sequence's first key, the
  // key of the two standard actions that have one, or a custom tag's default key.
  std::optional<Keystroke> keystroke_label(const Trigger& trigger) const;
  // The label keystroke of the newest enabled binding named `name`; that binding decides even
  // when its trigger has no keystroke.
  std::optional<Keystroke> label_keystroke_for_action(std::string_view name) const;
  // The same as display text ("Ctrl Shift C").
  std::optional<std::string> keystroke_for_action(std::string_view name) const;

  // Calls f(binding, ref) for every candidate in precedence order until f returns true; binding is
  // the FixedBinding or EditableBinding itself, so callers read it without a kind test.
  template <class F>
  void for_each_in_precedence(F&& f) const {
    for (auto it = editable_.rbegin(); it != editable_.rend(); ++it)
      if (f(*it, BindingRef{nullptr, &*it})) return;
    for (auto it = fixed_.rbegin(); it != fixed_.rend(); ++it)
      if (f(*it, BindingRef{&*it, nullptr})) return;
  }

 private:
  void resolve_custom(Trigger& trigger) const;

  std::vector<FixedBinding> fixed_;
  std::vector<EditableBinding> editable_;
  std::vector<FixedBinding> custom_fixed_;
  std::vector<EditableBinding> custom_editable_;
  CustomTagResolver resolver_;
};

}  // namespace kivoui::keymap
