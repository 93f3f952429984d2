// The key-as-typed texts of the desktop's keyboard layout, through xkbcommon: which key and text an
// X key code produces under a modifier state (Shift+1 is "!" on a US layout, the key right of 0 is
// "ß" on a German one, AltGr selects the third level). UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "windowing/native/keystroke.h"
#include "windowing/native/x11_desktop.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace kivoui::windowing::native {

class KeyboardLayout {
 public:
  // None when xkbcommon cannot compile a keymap for the names.
  static std::unique_ptr<KeyboardLayout> compile(const KeyboardLayoutNames& names);
  ~KeyboardLayout();

  // `x_state` is the core modifier mask and group of an X key event.
  NativeKeyEvent key_event(std::uint32_t x_keycode, std::uint32_t x_state, bool pressed) const;
  // Modifier flags of an X state mask, AltGr included.
  KeyModifiers modifiers(std::uint32_t x_state) const;

 private:
  KeyboardLayout() = default;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
};

// The key a keysym stands for: a named key, a character, a dead key or unidentified.
NativeKey native_key_for_keysym(std::uint32_t keysym);

}  // namespace kivoui::windowing::native
