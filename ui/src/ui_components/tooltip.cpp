#include "ui_components/tooltip.h"

#include "ui_components/styled_box.h"
#include "ui_components/text.h"

namespace kivoui::ui_components {

elements::ElementPtr Tooltip::build(const kivo_core::ui::style::UiComponentStyles& style, std::string text) {
  return styled_box(Text::styled(std::move(text), style).build(), style);
}

}  // namespace kivoui::ui_components
