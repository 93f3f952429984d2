#include "ui_components/keyboard_shortcut.h"

#include "elements/flex/flex.h"
#include "ui_components/styled_box.h"
#include "ui_components/text.h"

namespace kivoui::ui_components {

namespace {

elements::ElementPtr key_cap(std::string label, const UiComponentStyles& style) {
  return styled_box(Text::styled(std::move(label), style).build(), style);
}

}  // namespace

elements::ElementPtr KeyboardShortcut::build() const {
  auto row = elements::Flex::row();
  for (const auto& part : keymap::ShortcutPart::of(keystroke_)) row.child(key_cap(part.label(false), style_));
  return row.finish();
}

elements::ElementPtr KeyboardShortcut::build_single_text() const {
  std::string labels;
  for (const auto& part : keymap::ShortcutPart::of(keystroke_)) {
    if (!labels.empty()) labels += ' ';
    labels += part.label(false);
  }
  return key_cap(std::move(labels), style_);
}

}  // namespace kivoui::ui_components
