/*
 * Drives a single xkbcommon state object to turn an X key code and core state mask into a key and
 * its text. `compile` builds the context, keymap and state in that order, and gives no layout when
 * the context or keymap fails. `key_event` loads the modifiers and group into the state, reads the
 * symbol and text, then loads it again with only the locks and reads the plain key. Both symbols
 * are classified by `native_key_for_keysym`. The state is rewritten even though the method is
 * const, so two calls must not overlap.
 */
#include "windowing/native/keyboard_layout.h"

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <utility>

#include "log.h"

namespace kivoui::windowing::native {

namespace {

// X core state bits.
constexpr std::uint32_t x_shift = 1u << 0, x_lock = 1u << 1, x_control = 1u << 2, x_mod1 = 1u << 3,
                        x_mod2 = 1u << 4, x_mod4 = 1u << 6,
                        // AltGr (ISO_Level3_Shift) sits on Mod5 in the layouts xkeyboard-config ships.
                        x_mod5 = 1u << 7;

// Linefeed (what auto-type tools send for a newline) is Enter, as a terminal's ^J ends a line.
constexpr std::array<std::pair<xkb_keysym_t, std::string_view>, 28> named_keysyms{{
    {XKB_KEY_Return, "Enter"},     {XKB_KEY_KP_Enter, "Enter"},   {XKB_KEY_Linefeed, "Enter"},
    {XKB_KEY_Tab, "Tab"},
    {XKB_KEY_ISO_Left_Tab, "Tab"}, {XKB_KEY_space, "Space"},      {XKB_KEY_Down, "ArrowDown"},
    {XKB_KEY_Left, "ArrowLeft"},   {XKB_KEY_Right, "ArrowRight"}, {XKB_KEY_Up, "ArrowUp"},
    {XKB_KEY_End, "End"},          {XKB_KEY_Home, "Home"},        {XKB_KEY_Next, "PageDown"},
    {XKB_KEY_Prior, "PageUp"},     {XKB_KEY_BackSpace, "Backspace"}, {XKB_KEY_Delete, "Delete"},
    {XKB_KEY_Insert, "Insert"},    {XKB_KEY_Escape, "Escape"},    {XKB_KEY_Print, "PrintScreen"},
    {XKB_KEY_Shift_L, "Shift"},    {XKB_KEY_Shift_R, "Shift"},    {XKB_KEY_Control_L, "Control"},
    {XKB_KEY_Control_R, "Control"}, {XKB_KEY_Alt_L, "Alt"},       {XKB_KEY_Alt_R, "Alt"},
    {XKB_KEY_Super_L, "Meta"},     {XKB_KEY_Super_R, "Meta"},     {XKB_KEY_ISO_Level3_Shift, "AltGraph"},
}};

// Refuses empty text and text holding an ASCII control byte: Ctrl+A yields 0x01, which is no text
// to insert. Bytes from 0x80 up pass, so multi-byte UTF-8 is kept.
bool printable(std::string_view text) {
  if (text.empty()) return false;
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

NativeKey native_key_for_keysym(std::uint32_t keysym) {
  // The table has to come before the UTF-8 conversion below, which would turn space into the
  // character " " instead of the named key "Space".
  for (auto [sym, name] : named_keysyms)
    if (sym == keysym) return {NativeKey::Kind::named, std::string(name)};
  // The F keysyms are consecutive, so XKB_KEY_F5 is 4 past F1 and gives "F5".
  if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F35) return {NativeKey::Kind::named, "F" + std::to_string(keysym - XKB_KEY_F1 + 1)};
  if (keysym >= XKB_KEY_dead_grave && keysym <= XKB_KEY_dead_greek) return {NativeKey::Kind::dead, {}};
  char buffer[8];
  int n = xkb_keysym_to_utf8(keysym, buffer, sizeof buffer);
  // The returned length counts the terminating NUL: "é" gives 3 for two bytes of text. Zero or a
  // negative value means no text.
  if (n > 1) {
    std::string text(buffer, static_cast<std::size_t>(n - 1));
    if (printable(text)) return {NativeKey::Kind::character, std::move(text)};
  }
  // The value is the keysym in decimal, so different unknown keys still compare as different.
  return {NativeKey::Kind::unidentified, std::to_string(keysym)};
}

std::unique_ptr<KeyboardLayout> KeyboardLayout::compile(const KeyboardLayoutNames& names) {
  // Owned from the start, so an early return frees whatever has been made so far.
  std::unique_ptr<KeyboardLayout> layout(new KeyboardLayout());
  layout->context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!layout->context_) return nullptr;
  // A null name makes xkbcommon use its own default for that part.
  xkb_rule_names rmlvo{names.rules.empty() ? nullptr : names.rules.c_str(),
                       names.model.empty() ? nullptr : names.model.c_str(),
                       names.layout.empty() ? nullptr : names.layout.c_str(),
                       names.variant.empty() ? nullptr : names.variant.c_str(),
                       names.options.empty() ? nullptr : names.options.c_str()};
  layout->keymap_ = xkb_keymap_new_from_names(layout->context_, &rmlvo, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!layout->keymap_) {
    kivo::log::get("kivoui::windowing::native::keyboard")
        ->warn("Could not compile the keyboard layout {} ({})", names.layout, names.variant);
    return nullptr;
  }
  layout->state_ = xkb_state_new(layout->keymap_);
  return layout;
}

KeyboardLayout::~KeyboardLayout() {
  // Each pointer can still be null when `compile` gave up halfway.
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (context_) xkb_context_unref(context_);
}

KeyModifiers KeyboardLayout::modifiers(std::uint32_t x_state) const {
  KeyModifiers m;
  m.shift = x_state & x_shift;
  m.ctrl = x_state & x_control;
  m.alt = x_state & x_mod1;
  m.logo = x_state & x_mod4;
  m.altgr = x_state & x_mod5;
  return m;
}

NativeKeyEvent KeyboardLayout::key_event(std::uint32_t x_keycode, std::uint32_t x_state, bool pressed) const {
  // Core modifiers map one to one onto xkbcommon's real modifiers; bits 13-14 hold the group.
  const std::uint32_t mods = x_state & 0xff;
  // A state of 0x2000 gives group 1, the second configured layout.
  const std::uint32_t group = (x_state >> 13) & 3;
  // Caps Lock and Num Lock go in as locked, the rest as held down. A mask of 0x13 (Shift, Caps
  // Lock, Num Lock) splits into 0x01 held and 0x12 locked.
  xkb_state_update_mask(state_, mods & ~(x_lock | x_mod2), mods & (x_lock | x_mod2), 0, 0, 0, group);
  NativeKeyEvent event;
  event.pressed = pressed;
  event.logical_key = native_key_for_keysym(xkb_state_key_get_one_sym(state_, x_keycode));
  char buffer[64];
  int n = xkb_state_key_get_utf8(state_, x_keycode, buffer, sizeof buffer);
  // The length here leaves out the NUL, so one of 64 or more means the text was cut off; it is
  // then dropped.
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer) {
    std::string text(buffer, static_cast<std::size_t>(n));
    if (printable(text)) event.text = std::move(text);
  }
  // The locks and the group stay, so with Num Lock on a keypad key still reads as its digit.
  xkb_state_update_mask(state_, 0, mods & (x_lock | x_mod2), 0, 0, 0, group);
  event.key_without_modifiers = native_key_for_keysym(xkb_state_key_get_one_sym(state_, x_keycode));
  return event;
}

}  // namespace kivoui::windowing::native
