// What the terminal view's elements ask of the view; the view's action handlers do the work.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "core/action.h"
#include "terminal/model/grid/selection_range.h"
#include "terminal/size_info.h"
#include "terminal/view/scroll_position.h"

namespace kivo::terminal::view {

// What the user types, as the view's key bindings hand it on: the bytes of one key press, or text.
struct KeyDown : kivoui::ActionBase<KeyDown> {
  explicit KeyDown(std::string b) : bytes(std::move(b)) {}
  std::string bytes;
};
struct TypedCharacters : kivoui::ActionBase<TypedCharacters> {
  explicit TypedCharacters(std::string t) : text(std::move(t)) {}
  std::string text;
};
// The keys the command input takes itself while no program owns the keys.
enum class InputKeyKind : std::uint8_t { Enter, Backspace };
struct InputKey : kivoui::ActionBase<InputKey> {
  explicit InputKey(InputKeyKind k) : key(k) {}
  InputKeyKind key;
};
// A pointer selection of the list's text: begun, moved and ended with the left button, at a row
// and column of the list.
struct SelectText : kivoui::ActionBase<SelectText> {
  enum class Phase : std::uint8_t { Begin, Update, End };
  SelectText(Phase p, double r, std::uint64_t c, Side s, model::grid::SelectionType t = model::grid::SelectionType::Simple)
      : phase(p), row(r), column(c), side(s), type(t) {}
  Phase phase;
  double row;
  std::uint64_t column;
  Side side;
  model::grid::SelectionType type;
};
struct CopySelection : kivoui::ActionBase<CopySelection> {};
// Pastes the clipboard, or the primary selection (a middle click).
struct Paste : kivoui::ActionBase<Paste> {
  explicit Paste(bool s) : from_selection(s) {}
  bool from_selection;
};
struct CtrlC : kivoui::ActionBase<CtrlC> {};
// Opens the find bar ("terminal:find").
struct ShowFindBar : kivoui::ActionBase<ShowFindBar> {};
struct CtrlD : kivoui::ActionBase<CtrlD> {};
// Bytes of a key the running program receives as they stand.
struct ControlSequence : kivoui::ActionBase<ControlSequence> {
  explicit ControlSequence(std::string b) : bytes(std::move(b)) {}
  std::string bytes;
};
// Wheel lines over a full-screen program that reports no mouse: they become cursor keys.
struct AltScroll : kivoui::ActionBase<AltScroll> {
  explicit AltScroll(std::int32_t d) : delta(d) {}
  std::int32_t delta = 0;
};
struct Scroll : kivoui::ActionBase<Scroll> {
  explicit Scroll(ScrollPositionUpdate u) : update(u) {}
  ScrollPositionUpdate update;
};

}  // namespace kivo::terminal::view
