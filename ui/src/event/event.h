// The window input event that reaches views and elements, and the standard actions.
//
// Variants are in a fixed order (the order is the variant number); elements test the variant and
// its fields directly. Copying an event is a deep copy.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/geometry.h"
#include "keymap/keystroke.h"

namespace kivoui::event {

struct ModifiersState {
  bool alt = false;
  bool cmd = false;
  bool shift = false;
  bool ctrl = false;
  bool func = false;
  friend bool operator==(const ModifiersState&, const ModifiersState&) = default;
};

struct KeyDown {
  keymap::Keystroke keystroke;
  std::string chars;
  std::array<std::uint8_t, 2> details{};
  bool is_composing = false;
};
struct ScrollWheel {
  Vec2 position;
  Vec2 delta;  // lines, or pixels when precise; positive y scrolls towards the start
  bool precise = false;
  ModifiersState modifiers;
};
struct LeftMouseDown {
  Vec2 position;
  ModifiersState modifiers;
  std::uint32_t click_count = 1;
  bool is_first_mouse = false;
};
struct LeftMouseUp {
  Vec2 position;
  ModifiersState modifiers;
};
struct LeftMouseDragged {
  Vec2 position;
  ModifiersState modifiers;
};
struct MiddleMouseDown {
  Vec2 position;
  bool cmd = false;
  bool shift = false;
  std::uint32_t click_count = 1;
};
struct RightMouseDown {
  Vec2 position;
  bool cmd = false;
  bool shift = false;
  std::uint32_t click_count = 1;
};
struct ForwardMouseDown {
  Vec2 position;
  bool cmd = false;
  bool shift = false;
  std::uint32_t click_count = 1;
};
struct BackMouseDown {
  Vec2 position;
  bool cmd = false;
  bool shift = false;
  std::uint32_t click_count = 1;
};
struct MouseMoved {
  Vec2 position;
  bool cmd = false;
  bool shift = false;
  bool is_synthetic = false;
};
struct ModifierStateChanged {
  Vec2 mouse_position;
  ModifiersState modifiers;
  std::uint8_t key_code = 0;
};
struct ModifierKeyChanged {
  std::uint8_t key_code = 0;
  std::uint8_t state = 0;
};
struct TypedCharacters {
  std::string chars;
};
struct DragAndDropFiles {
  std::vector<std::string> paths;
  Vec2 location;
};
struct DragFiles {
  Vec2 location;
};
struct DragFileExit {};
struct SetMarkedText {
  std::string marked_text;
};
struct ClearMarkedText {};

using Event = std::variant<KeyDown, ScrollWheel, LeftMouseDown, LeftMouseUp, LeftMouseDragged, MiddleMouseDown,
                           RightMouseDown, ForwardMouseDown, BackMouseDown, MouseMoved, ModifierStateChanged,
                           ModifierKeyChanged, TypedCharacters, DragAndDropFiles, DragFiles, DragFileExit,
                           SetMarkedText, ClearMarkedText>;

std::string_view variant_name(const Event& event);
// The variant name followed by its fields by name.
std::string debug(const Event& event);
// The window position of the pointer-button, wheel and move events.
std::optional<Vec2> mouse_position(const Event& event);
bool is_scroll_or_move(const Event& event);

// Modifier key codes of the platform layer and the flag each belongs to.
enum class ModifierKey { alt, ctrl, cmd, shift, func };
std::optional<ModifierKey> modifier_key_for_code(std::uint8_t key_code);
bool modifier_flag(const ModifiersState& state, ModifierKey key);

enum class StandardAction : std::uint8_t {
  Close,
  Hide,
  HideOtherApps,
  ShowAllApps,
  Quit,
  Zoom,
  Minimize,
  BringAllToFront,
  ToggleFullScreen,
  Paste,
};
std::string_view debug(StandardAction action);

}  // namespace kivoui::event
