#include "ui_components/text.h"

#include "elements/text/text.h"

namespace kivoui::ui_components {

Text Text::styled(std::string text, const kivo_core::ui::style::UiComponentStyles& style) {
  Text t;
  t.text = std::move(text);
  if (style.font_family) t.font_family = *style.font_family;
  if (style.font_size) t.font_size = *style.font_size;
  if (style.font_color) t.color = *style.font_color;
  return t;
}

elements::ElementPtr Text::build() const {
  return elements::Text(text, font_family, font_size).with_color(color).with_line_height_ratio(line_height_ratio).finish();
}

}  // namespace kivoui::ui_components
