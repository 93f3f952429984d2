/*
 * Turns events into readable text and answers small questions about them: where the pointer is,
 * whether the event is a scroll or move, and which modifier a key code stands for. The text goes
 * through a visitor with one overload per kind of event, while the bare names come from tables
 * indexed by position. Those tables have to follow the order of the declarations in the header.
 * The functions keep no state between calls.
 */
#include "event/event.h"

#include <fmt/format.h>

namespace kivoui::event {

namespace {

// Doubled braces are how fmt writes a literal brace, so this prints, for example, Vec2 { x: 1, y:
// 2 }.
std::string v(Vec2 p) { return fmt::format("Vec2 {{ x: {}, y: {} }}", p.x, p.y); }
std::string m(const ModifiersState& s) {
  return fmt::format("ModifiersState {{ alt: {}, cmd: {}, shift: {}, ctrl: {}, func: {} }}", s.alt, s.cmd, s.shift,
                     s.ctrl, s.func);
}
// Serves the four button-down events that carry the cmd and shift flags instead of a full
// ModifiersState; an event type lacking one of these fields would fail to compile here.
template <class E>
std::string other_button(std::string_view name, const E& e) {
  return fmt::format("{} {{ position: {}, cmd: {}, shift: {}, click_count: {} }}", name, v(e.position), e.cmd,
                     e.shift, e.click_count);
}

// std::visit requires a matching overload for each alternative of Event, so adding an alternative
// without one here breaks the build instead of printing nothing.
struct Debug {
  // Prints the normalized form of the keystroke, not necessarily the stored one. The {:?} format
  // quotes and escapes strings, which keeps control characters in chars readable.
  std::string operator()(const KeyDown& e) const {
    return fmt::format("KeyDown {{ keystroke: {:?}, chars: {:?}, details: [{}, {}], is_composing: {} }}",
                       e.keystroke.normalized(), e.chars, e.details[0], e.details[1], e.is_composing);
  }
  std::string operator()(const ScrollWheel& e) const {
    return fmt::format("ScrollWheel {{ position: {}, delta: {}, precise: {}, modifiers: {} }}", v(e.position),
                       v(e.delta), e.precise, m(e.modifiers));
  }
  std::string operator()(const LeftMouseDown& e) const {
    return fmt::format("LeftMouseDown {{ position: {}, modifiers: {}, click_count: {}, is_first_mouse: {} }}",
                       v(e.position), m(e.modifiers), e.click_count, e.is_first_mouse);
  }
  std::string operator()(const LeftMouseUp& e) const {
    return fmt::format("LeftMouseUp {{ position: {}, modifiers: {} }}", v(e.position), m(e.modifiers));
  }
  std::string operator()(const LeftMouseDragged& e) const {
    return fmt::format("LeftMouseDragged {{ position: {}, modifiers: {} }}", v(e.position), m(e.modifiers));
  }
  std::string operator()(const MiddleMouseDown& e) const { return other_button("MiddleMouseDown", e); }
  std::string operator()(const RightMouseDown& e) const { return other_button("RightMouseDown", e); }
  std::string operator()(const ForwardMouseDown& e) const { return other_button("ForwardMouseDown", e); }
  std::string operator()(const BackMouseDown& e) const { return other_button("BackMouseDown", e); }
  std::string operator()(const MouseMoved& e) const {
    return fmt::format("MouseMoved {{ position: {}, cmd: {}, shift: {}, is_synthetic: {} }}", v(e.position), e.cmd,
                       e.shift, e.is_synthetic);
  }
  std::string operator()(const ModifierStateChanged& e) const {
    return fmt::format("ModifierStateChanged {{ mouse_position: {}, modifiers: {}, key_code: {} }}",
                       v(e.mouse_position), m(e.modifiers), e.key_code);
  }
  std::string operator()(const ModifierKeyChanged& e) const {
    // fmt prints std::uint8_t values as numbers, not as characters.
    return fmt::format("ModifierKeyChanged {{ key_code: {}, state: {} }}", e.key_code, e.state);
  }
  std::string operator()(const TypedCharacters& e) const { return fmt::format("TypedCharacters {{ chars: {:?} }}", e.chars); }
  std::string operator()(const DragAndDropFiles& e) const {
    std::string paths;
    // The separator depends on whether text has been gathered yet. Quoting makes even an empty
    // path add two characters, so the test holds after the first entry; paths a and b print as
    // ["a", "b"].
    for (const auto& p : e.paths) paths += (paths.empty() ? "" : ", ") + fmt::format("{:?}", p);
    return fmt::format("DragAndDropFiles {{ paths: [{}], location: {} }}", paths, v(e.location));
  }
  std::string operator()(const DragFiles& e) const { return fmt::format("DragFiles {{ location: {} }}", v(e.location)); }
  std::string operator()(const DragFileExit&) const { return "DragFileExit"; }
  std::string operator()(const SetMarkedText& e) const {
    return fmt::format("SetMarkedText {{ marked_text: {:?} }}", e.marked_text);
  }
  std::string operator()(const ClearMarkedText&) const { return "ClearMarkedText"; }
};

}  // namespace

std::string_view variant_name(const Event& event) {
  // The order must match the alternatives of Event, since index() selects the entry: MouseMoved is
  // alternative 9 and takes the tenth name. A new alternative needs its name at the same position,
  // or later events get the wrong one.
  static constexpr std::string_view names[] = {
      "KeyDown",         "ScrollWheel",      "LeftMouseDown",        "LeftMouseUp",        "LeftMouseDragged",
      "MiddleMouseDown", "RightMouseDown",   "ForwardMouseDown",     "BackMouseDown",      "MouseMoved",
      "ModifierStateChanged", "ModifierKeyChanged", "TypedCharacters", "DragAndDropFiles", "DragFiles",
      "DragFileExit",    "SetMarkedText",    "ClearMarkedText"};
  return names[event.index()];
}

std::string debug(const Event& event) { return std::visit(Debug{}, event); }

// ModifierStateChanged yields none although it has a mouse_position field, and so do the file-drag
// events with their location. Callers such as UniformList::dispatch_event therefore skip their
// pointer checks for those events.
std::optional<Vec2> mouse_position(const Event& event) {
  return std::visit(
      [](const auto& e) -> std::optional<Vec2> {
        using E = std::decay_t<decltype(e)>;
        // The constexpr branch is required because the lambda is compiled for each alternative,
        // and those without a position field would not compile in a plain if.
        if constexpr (std::is_same_v<E, ScrollWheel> || std::is_same_v<E, LeftMouseDown> ||
                      std::is_same_v<E, LeftMouseUp> || std::is_same_v<E, LeftMouseDragged> ||
                      std::is_same_v<E, MiddleMouseDown> || std::is_same_v<E, RightMouseDown> ||
                      std::is_same_v<E, ForwardMouseDown> || std::is_same_v<E, BackMouseDown> ||
                      std::is_same_v<E, MouseMoved>) {
          return e.position;
        } else {
          return std::nullopt;
        }
      },
      event);
}

// Looks at the kind of event alone; a LeftMouseDragged does not count as a move.
bool is_scroll_or_move(const Event& event) {
  return std::holds_alternative<ScrollWheel>(event) || std::holds_alternative<MouseMoved>(event);
}

// Several codes can share one flag: 55 and 56 both give ctrl, while func has the single code 115.
// Other codes give none, so callers must check before passing the result to modifier_flag.
std::optional<ModifierKey> modifier_key_for_code(std::uint8_t code) {
  switch (code) {
    case 50: case 51: return ModifierKey::alt;
    case 55: case 56: return ModifierKey::ctrl;
    case 58: case 59: return ModifierKey::cmd;
    case 60: case 61: return ModifierKey::shift;
    case 115: return ModifierKey::func;
    default: return std::nullopt;
  }
}

// Together with modifier_key_for_code this reads the flag that belongs to a key code: code 60 maps
// to shift, and the result is s.shift.
bool modifier_flag(const ModifiersState& s, ModifierKey key) {
  switch (key) {
    case ModifierKey::alt: return s.alt;
    case ModifierKey::ctrl: return s.ctrl;
    case ModifierKey::cmd: return s.cmd;
    case ModifierKey::shift: return s.shift;
    case ModifierKey::func: return s.func;
  }
  // Reached just for a value outside the enumerators. Leaving out a default case lets compilers
  // warn when a new enumerator is not handled.
  return false;
}

std::string_view debug(StandardAction action) {
  static constexpr std::string_view names[] = {"Close", "Hide",     "HideOtherApps",   "ShowAllApps",      "Quit",
                                               "Zoom",  "Minimize", "BringAllToFront", "ToggleFullScreen", "Paste"};
  // The enumerators count from zero, so Close is entry 0 and Paste entry 9. There is no bounds
  // check: the action must be a declared enumerator, and the table must keep their order.
  return names[static_cast<std::uint8_t>(action)];
}

}  // namespace kivoui::event
