// One key press with its modifier flags: the unit of every key binding.
//
// Binding texts ("cmdorctrl-shift-Z", "ctrl-k ctrl-c") parse into keystrokes; the platform turns
// key events into keystrokes; the matcher compares both field by field. There is no case
// folding: "Z" and "z" are different keys.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kivoui::keymap {

// Whether the text is one of the 35 lower-case key names a binding text may use.
bool is_named_key(std::string_view text);

struct Keystroke {
  bool ctrl = false;
  bool alt = false;
  bool shift = false;
  bool cmd = false;  // the logo key on this platform
  bool meta = false;
  std::string key;

  // Errors: "Invalid keystroke `...`", "Unknown key `...`", "Invalid keystroke: key is unset".
  static std::expected<Keystroke, std::string> parse(std::string_view text);
  // Canonical form: "ctrl-alt-shift-cmd-meta-" for the set flags, then the key (" " is "space").
  std::string normalized() const;
  // Long display form for menus and tooltips: "Ctrl Shift Z", "Alt ↑".
  std::string displayed() const;
  // The JSON object form used inside setting values.
  std::string to_json() const;
  static std::expected<Keystroke, std::string> from_json(std::string_view json);

  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// Compiled-in binding texts only: a piece that does not parse stops the program.
std::vector<Keystroke> parse_keystroke_sequence(std::string_view text);
// The same without stopping: the first error of a piece.
std::expected<std::vector<Keystroke>, std::string> try_parse_keystroke_sequence(std::string_view text);
// The text the key-bindings file stores for a sequence: "none" when unbound.
std::string persisted_trigger_text(const std::vector<Keystroke>* sequence);

// One cap of a keyboard-shortcut chip.
struct ShortcutPart {
  enum class Kind { cmd, alt, ctrl, shift, meta, key };
  Kind kind;
  std::string key;  // for Kind::key

  std::string label(bool lower_case) const;
  // The caps of a keystroke: Ctrl, Shift, Meta, Alt, Cmd, then the key.
  static std::vector<ShortcutPart> of(const Keystroke& keystroke);
};

// "capital A", "left brace", ... for one-byte texts; every other text unchanged.
std::string spoken_key_name(std::string_view text);

}  // namespace kivoui::keymap
