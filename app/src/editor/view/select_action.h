// The payload of the text editor's `Select` action: a mouse selection begins (optionally
// adding a selection), follows the pointer, extends, or ends. Positions are logical pixels in
// the editor element; the scroll position is the editor's scroll offset when the event came.
#pragma once

#include <string>
#include <variant>

#include "core/geometry.h"

namespace kivo::editor::view {

namespace select_action {
struct Begin {
  kivoui::Vec2 position;
  bool add = false;
};
struct Update {
  kivoui::Vec2 position;
  kivoui::Vec2 scroll_position;
};
struct Extend {
  kivoui::Vec2 position;
  kivoui::Vec2 scroll_position;
};
struct End {};
}  // namespace select_action

using SelectAction = std::variant<select_action::Begin, select_action::Update, select_action::Extend, select_action::End>;

struct Select {
  SelectAction action;
};

// "Begin { position: Vec2 { x: 1.0, y: 2.0 }, add: false }", "End".
std::string debug_text(const SelectAction& action);
// "Select(" the payload ")".
std::string debug_text(const Select& select);

}  // namespace kivo::editor::view
