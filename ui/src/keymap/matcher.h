// Turns key presses into actions, keeping per view the keystrokes typed so far of a
// multi-keystroke binding ("ctrl-k ctrl-c").
//
// A pending sequence has no time-out: it ends when a keystroke matches or breaks it, when the
// view's context changes, or when bindings are registered or re-bound (which empty every
// sequence). UI thread only.
#pragma once

#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/ids.h"
#include "keymap/keymap.h"

namespace kivoui::keymap {

struct MatchResult {
  enum class Kind { none, pending, matched };
  Kind kind = Kind::none;
  SharedAction action;  // for matched

  static MatchResult none() { return {}; }
  static MatchResult pending() { return {Kind::pending, nullptr}; }
  static MatchResult matched(SharedAction a) { return {Kind::matched, std::move(a)}; }
};

class Matcher {
 public:
  MatchResult push_keystroke(Keystroke keystroke, EntityId view, const KeymapContext& context);
  bool has_pending(EntityId view) const { return pending_.contains(view); }
  void clear_pending() { pending_.clear(); }

  const Keymap& keymap() const { return keymap_; }
  // Registration and re-binding change the lists, so every half-typed sequence is dropped first.
  void add_fixed_bindings(std::vector<FixedBinding> bindings);
  void add_editable_bindings(std::vector<EditableBinding> bindings);
  void register_toggles(const std::vector<ToggleBindings>& toggles);
  void set_custom_trigger(std::string_view name, std::optional<Trigger> trigger);
  void set_custom_tag_resolver(Keymap::CustomTagResolver resolver) { keymap_.set_custom_tag_resolver(std::move(resolver)); }

 private:
  struct PendingSequence {
    std::vector<Keystroke> keystrokes;
    std::optional<KeymapContext> context;
  };
  Keymap keymap_;
  std::unordered_map<EntityId, PendingSequence> pending_;
};

}  // namespace kivoui::keymap
