// What a grid reports to the interface: the bell, mouse-mode and cursor-blink changes and the
// clipboard requests of OSC 52. The terminal model turns these into its terminal events; the
// sink never blocks.
#pragma once

#include <functional>
#include <string>
#include <variant>

namespace kivo::terminal::model::grid {

enum class ClipboardType : std::uint8_t { Clipboard, Selection };

struct BellEvent {};
struct MouseCursorDirtyEvent {};
struct CursorBlinkingEvent {
  bool blinking = false;
};
struct ClipboardStoreEvent {
  ClipboardType type = ClipboardType::Clipboard;
  std::string text;
};
struct ClipboardLoadEvent {
  ClipboardType type = ClipboardType::Clipboard;
  // Given the clipboard's text, the reply to write to the program.
  std::function<std::string(std::string_view)> format_reply;
};

using GridEvent = std::variant<BellEvent, MouseCursorDirtyEvent, CursorBlinkingEvent,
                               ClipboardStoreEvent, ClipboardLoadEvent>;
using GridEventSink = std::function<void(GridEvent)>;

}  // namespace kivo::terminal::model::grid
