// A styled box with an optional label whose look follows the pointer and an "active" flag, and
// which shows a tooltip beside it while hovered. Callers attach click handlers to the result.
#pragma once

#include <optional>
#include <string>

#include "elements/hoverable.h"
#include "ui/style/ui_component_styles.h"

namespace kivoui::elements {

struct TextButton {
  kivo_core::ui::style::UiComponentStyles base_style;
  std::optional<kivo_core::ui::style::UiComponentStyles> hovered_style;
  std::optional<kivo_core::ui::style::UiComponentStyles> active_style;
  bool active = false;
  std::optional<std::string> label;
  MouseStateHandle mouse_state;
  ElementPtr tooltip;  // taken by the build that shows it

  // The look follows the immediate mouse-over flag; the tooltip the (possibly delayed) hover.
  Hoverable build();
  // Base, then active, then hovered styles merged over each other as they apply.
  kivo_core::ui::style::UiComponentStyles effective_style(bool mouse_over) const;
};

}  // namespace kivoui::elements
