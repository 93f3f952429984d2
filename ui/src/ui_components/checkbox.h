// A square box showing a check mark while checked, an optional label to its right and a round
// halo behind the box while the pointer is over it. It only draws: the caller adds `on_click`
// (and usually the pointing hand) to the hoverable it builds and flips its own state there.
//
// The box's outer size is the state style's font size D; the checkbox always takes 2D x 2D so
// that showing the halo never moves anything.
#pragma once

#include <optional>

#include "elements/hoverable.h"
#include "ui/style/ui_component_styles.h"
#include "ui_components/button.h"
#include "ui_components/text.h"

namespace kivoui::ui_components {

using kivo_core::ui::style::UiComponentStyles;

struct Checkbox {
  UiComponentStyles default_style;
  IconSpec check_icon;
  std::optional<UiComponentStyles> checked_style;
  std::optional<UiComponentStyles> disabled_style;
  std::optional<Text> label;
  elements::MouseStateHandle mouse_state;
  bool disabled = false;
  bool checked = false;

  // Disabled, then checked or held down, else the default; an unset state's is the default.
  const UiComponentStyles& state_style(const elements::MouseState& state) const;
  elements::ElementPtr render_box(const elements::MouseState& state) const;
  // Consumes the checkbox.
  elements::Hoverable build() &&;
};

}  // namespace kivoui::ui_components
