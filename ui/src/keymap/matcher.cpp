/*
 * Adds each key press to its view's pending sequence and compares that with the opening keystrokes
 * of the bindings. An exact match or a dead end erases the view's entry; a longer candidate keeps
 * it, along with the context it was seen in.
 */
#include "keymap/matcher.h"

namespace kivoui::keymap {

MatchResult Matcher::push_keystroke(Keystroke keystroke, EntityId view, const KeymapContext& context) {
  PendingSequence& entry = pending_[view];
  if (entry.context && *entry.context != context) entry.keystrokes.clear();
  entry.keystrokes.push_back(std::move(keystroke));
  const std::size_t n = entry.keystrokes.size();

  bool longer_possible = false;
  SharedAction matched;
  keymap_.for_each_in_precedence([&](const auto& binding, BindingRef) {
    if (!binding.is_enabled()) return false;
    const std::vector<Keystroke>* keys = binding.effective_trigger().keystrokes();
    if (!keys || keys->size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (!((*keys)[i] == entry.keystrokes[i])) return false;
    if (!binding.context.eval(context)) return false;
    if (keys->size() == n) {
      matched = binding.action;
      return true;
    }
    // An exact match found later in the walk still wins: with ctrl-k and ctrl-k ctrl-c both
    // enabled here, ctrl-k fires at once.
    entry.context = context;
    longer_possible = true;
    return false;
  });

  if (matched) {
    pending_.erase(view);
    return MatchResult::matched(std::move(matched));
  }
  if (longer_possible) return MatchResult::pending();
  // The breaking keystroke goes too: after a pending ctrl-k, an x that continues nothing gives
  // none even if x alone is bound.
  pending_.erase(view);
  return MatchResult::none();
}

void Matcher::add_fixed_bindings(std::vector<FixedBinding> bindings) {
  pending_.clear();
  keymap_.add_fixed_bindings(std::move(bindings));
}

void Matcher::add_editable_bindings(std::vector<EditableBinding> bindings) {
  pending_.clear();
  keymap_.add_editable_bindings(std::move(bindings));
}

void Matcher::register_toggles(const std::vector<ToggleBindings>& toggles) {
  pending_.clear();
  keymap_.register_toggles(toggles);
}

void Matcher::set_custom_trigger(std::string_view name, std::optional<Trigger> trigger) {
  pending_.clear();
  keymap_.set_custom_trigger(name, std::move(trigger));
}

}  // namespace kivoui::keymap
