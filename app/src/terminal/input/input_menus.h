// The input's suggestion menus: which one is open (at most one at a time) with what it needs to
// follow the typing and to go back, and the input's own typed actions that open them. The menus
// themselves are drawn by `InputSuggestions`; the input's handling of them is in input_menus.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/action.h"
#include "terminal/input/completer.h"

namespace kivo::terminal::input {

namespace menu_state {
// The session's earlier commands, searched by what is typed.
struct History {
  // Opened as a search (Ctrl-R) rather than by walking up.
  bool fuzzy_search = true;
  // The editor's text before the caret, and all of it, when the menu opened: Escape puts it back.
  std::string text_before_cursor;
  std::string text;
};
struct CompletionSuggestions {
  // Opened by typing rather than by Tab.
  bool opened_while_typing = false;
  // Where in the text (bytes) the replaced word begins.
  std::size_t replacement_start = 0;
  // The text from its start to the caret that the results answer.
  std::string typed_prefix;
  std::vector<CompletionSuggestion> results;
};
struct Closed {};
}  // namespace menu_state
using InputMenuState = std::variant<menu_state::History, menu_state::CompletionSuggestions, menu_state::Closed>;

// The typed actions of the input that its key bindings carry.
struct InputAction : kivoui::ActionBase<InputAction> {
  enum class Kind : std::uint8_t { CtrlR, MaybeOpenCompletionSuggestions, ClearScreen, CtrlD };
  explicit InputAction(Kind k) : kind(k) {}
  std::string debug() const override;
  Kind kind;
};

}  // namespace kivo::terminal::input
