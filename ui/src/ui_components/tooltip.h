// A short text in a box styled by a tooltip style record, optionally followed by a dimmed
// secondary text (typically the shortcut of the hovered action).
#pragma once

#include <string>

#include "elements/container.h"
#include "ui/style/ui_component_styles.h"

namespace kivoui::ui_components {

struct Tooltip {
  kivo_core::ui::style::UiComponentStyles style;
  std::string text;
  std::string secondary_text;

  // The text wrapping at the available width, in the box. Without a font family the program stops.
  elements::ElementPtr build() const;
  // The text and the secondary text side by side, neither wrapping, in the box.
  elements::ElementPtr build_with_secondary_text() const;

  static elements::ElementPtr build(const kivo_core::ui::style::UiComponentStyles& style, std::string text) {
    return Tooltip{style, std::move(text), {}}.build();
  }
};

}  // namespace kivoui::ui_components
