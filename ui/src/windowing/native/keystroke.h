// Native key events as the platform reports them, and their conversion into the framework's
// `KeyDown`: a key text that key bindings name plus the modifier flags.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "event/event.h"

namespace kivoui::windowing::native {

struct NativeKey {
  enum class Kind : std::uint8_t { named, character, unidentified, dead };
  Kind kind = Kind::unidentified;
  // The W3C key value for named keys ("Enter", "F1"), the produced text for character keys.
  std::string value;
  friend bool operator==(const NativeKey&, const NativeKey&) = default;
};

struct NativeKeyEvent {
  NativeKey logical_key;
  NativeKey key_without_modifiers;
  std::optional<std::string> text;
  bool pressed = true;
};

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool logo = false;
  // AltGr (ISO level 3 shift), a modifier of its own here rather than Ctrl+Alt.
  bool altgr = false;
  friend bool operator==(const KeyModifiers&, const KeyModifiers&) = default;
};

// Nothing for releases, synthetic events, dead keys, unidentified keys and named keys without a
// key text. `details` carries {left alt, AltGr}.
std::optional<event::KeyDown> keystroke_from_key_event(NativeKeyEvent event, KeyModifiers modifiers, bool synthetic);

// Full case mappings of key texts ("ß" upper-cases to "SS").
std::string key_text_upper(std::string_view text);
std::string key_text_lower(std::string_view text);

}  // namespace kivoui::windowing::native
