/*
 * Converts a native key press into the framework's `KeyDown`. `keystroke_from_key_event` copies
 * the modifier flags, chooses which of the event's two keys to use, and looks a named key up in a
 * table or case-maps a character. The case mappings share `map_case`, which walks the text one
 * code point at a time. The text as typed travels separately in `chars`.
 */
#include "windowing/native/keystroke.h"

#include <utf8proc.h>

#include <array>
#include <utility>

namespace kivoui::windowing::native {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 15> named_key_texts{{
    {"Enter", "enter"},
    {"Tab", "tab"},
    {"Space", " "},
    {"ArrowDown", "down"},
    {"ArrowLeft", "left"},
    {"ArrowRight", "right"},
    {"ArrowUp", "up"},
    {"End", "end"},
    {"Home", "home"},
    {"PageDown", "pagedown"},
    {"PageUp", "pageup"},
    {"Backspace", "backspace"},
    {"Delete", "delete"},
    {"Insert", "insert"},
    {"Escape", "escape"},
}};

std::optional<std::string> named_key_text(std::string_view name) {
  for (auto [key, text] : named_key_texts)
    if (key == name) return std::string(text);
  // F1 to F35.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int n = 0;
    for (char c : name.substr(1)) {
      if (c < '0' || c > '9') return std::nullopt;
      // At most two digits get here because of the length check, so `n` cannot overflow.
      n = n * 10 + (c - '0');
    }
    // "F0", "F05" and "F36" are all refused; "F12" gives "f12".
    if (n >= 1 && n <= 35 && name[1] != '0') return "f" + std::to_string(n);
  }
  return std::nullopt;
}

// Decodes `text` and lets `map` append the result for each code point, so the output may be longer
// than the input.
template <class Map>
std::string map_case(std::string_view text, Map&& map) {
  std::string out;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t at = 0;
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  while (at < size) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(bytes + at, size - at, &cp);
    // A byte that does not decode is copied unchanged and skipped alone, so the loop moves on and
    // later text is still mapped.
    if (n <= 0) {
      out += text.substr(static_cast<std::size_t>(at), 1);
      ++at;
      continue;
    }
    at += n;
    map(cp, out);
  }
  return out;
}

void append(std::string& out, utf8proc_int32_t cp) {
  utf8proc_uint8_t buffer[4];
  auto n = utf8proc_encode_char(cp, buffer);
  out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
}

}  // namespace

std::string key_text_upper(std::string_view text) {
  return map_case(text, [](utf8proc_int32_t cp, std::string& out) {
    // The one expansion of the full mapping a keyboard produces; utf8proc maps single code points.
    if (cp == 0xDF) {
      out += "SS";
      return;
    }
    append(out, utf8proc_toupper(cp));
  });
}

std::string key_text_lower(std::string_view text) {
  return map_case(text, [](utf8proc_int32_t cp, std::string& out) { append(out, utf8proc_tolower(cp)); });
}

std::optional<event::KeyDown> keystroke_from_key_event(NativeKeyEvent event, KeyModifiers modifiers, bool synthetic) {
  if (synthetic || !event.pressed) return std::nullopt;
  event::KeyDown down;
  down.chars = event.text.value_or("");
  down.keystroke.ctrl = modifiers.ctrl;
  down.keystroke.alt = modifiers.alt;
  down.keystroke.shift = modifiers.shift;
  down.keystroke.cmd = modifiers.logo;
  down.keystroke.meta = false;
  down.details = {static_cast<std::uint8_t>(modifiers.alt), static_cast<std::uint8_t>(modifiers.altgr)};
  down.is_composing = false;

  // With Ctrl and Alt both held a layout may give no usable symbol, so the key read without
  // modifiers stands in. A dead key gets no such fallback. The reference points into `event`,
  // which is this function's own copy.
  const NativeKey& key = modifiers.ctrl && modifiers.alt && event.logical_key.kind == NativeKey::Kind::unidentified
                             ? event.key_without_modifiers
                             : event.logical_key;
  switch (key.kind) {
    case NativeKey::Kind::named: {
      auto text = named_key_text(key.value);
      // Named keys outside the table, such as "Shift" or "PrintScreen", end here, so pressing a
      // modifier alone makes no keystroke.
      if (!text) return std::nullopt;
      down.keystroke.key = std::move(*text);
      break;
    }
    case NativeKey::Kind::character:
      // Shift alone decides the case: with Caps Lock on and Shift up, "A" becomes "a", so bindings
      // do not depend on the lock.
      down.keystroke.key = modifiers.shift ? key_text_upper(key.value) : key_text_lower(key.value);
      break;
    case NativeKey::Kind::unidentified:
    case NativeKey::Kind::dead:
      return std::nullopt;
  }
  return down;
}

}  // namespace kivoui::windowing::native
