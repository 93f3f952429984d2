// A keystroke shown as key caps (Ctrl, Shift, Meta, Alt, Logo, each only when set, then the
// key), or as one text of the names joined by blanks. Every cap is drawn in one style.
#pragma once

#include <string>
#include <vector>

#include "elements/element.h"
#include "keymap/keystroke.h"
#include "ui/style/ui_component_styles.h"

namespace kivoui::ui_components {

class KeyboardShortcut {
 public:
  KeyboardShortcut(const keymap::Keystroke& keystroke, kivo_core::ui::style::UiComponentStyles style)
      : style_(std::move(style)), keys_(keymap::ShortcutPart::of(keystroke)) {}

  KeyboardShortcut& with_key_spacing(float spacing) { key_spacing_ = spacing; return *this; }
  KeyboardShortcut& with_line_height_ratio(float ratio) { line_height_ratio_ = ratio; return *this; }
  // Names longer than one byte in capitals (Tab becomes TAB).
  KeyboardShortcut& with_uppercase_key_names(bool on = true) { uppercase_key_names_ = on; return *this; }
  KeyboardShortcut& with_single_text(bool on = true) { single_text_ = on; return *this; }

  // The caps in a row, or one centred text with `with_single_text`.
  elements::ElementPtr build() const;
  elements::ElementPtr build_single_text() const { return KeyboardShortcut(*this).with_single_text().build(); }

  // The name a cap shows for a key part.
  std::string display_name(const keymap::ShortcutPart& key) const;
  // One cap: the centred name in a box at least as large as the style's width and height.
  elements::ElementPtr render_key(const keymap::ShortcutPart& key) const;

 private:
  kivo_core::ui::style::UiComponentStyles style_;
  std::vector<keymap::ShortcutPart> keys_;
  float key_spacing_ = 0;
  float line_height_ratio_ = 1.2f;
  bool uppercase_key_names_ = false;
  bool single_text_ = false;
};

}  // namespace kivoui::ui_components
