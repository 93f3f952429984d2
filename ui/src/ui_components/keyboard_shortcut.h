// A keystroke shown as key caps: Ctrl, Shift, Meta, Alt, Cmd (each only when set), then the key,
// every cap drawn in one key-cap style.
#pragma once

#include "elements/element.h"
#include "keymap/keystroke.h"
#include "ui/style/ui_component_styles.h"

namespace kivoui::ui_components {

class KeyboardShortcut {
 public:
  KeyboardShortcut(keymap::Keystroke keystroke, kivo_core::ui::style::UiComponentStyles style)
      : keystroke_(std::move(keystroke)), style_(std::move(style)) {}

  // One cap per part, in a row.
  elements::ElementPtr build() const;
  // One cap holding the labels joined with a blank.
  elements::ElementPtr build_single_text() const;

 private:
  keymap::Keystroke keystroke_;
  kivo_core::ui::style::UiComponentStyles style_;
};

}  // namespace kivoui::ui_components
