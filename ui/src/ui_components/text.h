// The text of a reusable component: one string in one family, size, colour and line height.
#pragma once

#include <string>

#include "core/color.h"
#include "elements/element.h"
#include "fonts/types.h"
#include "ui/style/ui_component_styles.h"

namespace kivoui::ui_components {

struct Text {
  std::string text;
  fonts::FamilyId font_family = 0;
  float font_size = 12;
  Color color = Color::black();
  float line_height_ratio = 1.2f;

  // The font fields of a style record, each where the record sets it.
  static Text styled(std::string text, const kivo_core::ui::style::UiComponentStyles& style);

  elements::ElementPtr build() const;
};

}  // namespace kivoui::ui_components
