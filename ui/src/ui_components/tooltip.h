// A text in a box styled by a tooltip style record.
#pragma once

#include <string>

#include "elements/element.h"
#include "ui/style/ui_component_styles.h"

namespace kivoui::ui_components {

struct Tooltip {
  static elements::ElementPtr build(const kivo_core::ui::style::UiComponentStyles& style, std::string text);
};

}  // namespace kivoui::ui_components
