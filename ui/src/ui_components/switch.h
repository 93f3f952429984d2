// The on/off toggle of boolean settings rows: a pill-shaped track with a round knob at its left
// end (off) or right end (on), a translucent ring around the knob while the pointer is on the
// knob, and an optional label to its left. It only draws: the caller adds `on_click` to the
// hoverable it builds and flips its own setting there.
#pragma once

#include <optional>

#include "elements/hoverable.h"
#include "ui/style/ui_component_styles.h"
#include "ui_components/text.h"

namespace kivoui::ui_components {

using kivo_core::ui::style::UiComponentStyles;

struct Switch {
  UiComponentStyles base_style;
  std::optional<Text> label;
  std::optional<UiComponentStyles> hovered_style;
  std::optional<UiComponentStyles> checked_style;
  std::optional<UiComponentStyles> disabled_style;
  std::optional<float> hover_halo_size;
  elements::MouseStateHandle outer_mouse_state;
  elements::MouseStateHandle knob_mouse_state;
  bool checked = false;
  bool disabled = false;

  // Merges `style` over every state's style (the base where a state has none); afterwards all
  // four are set.
  Switch& with_style(const UiComponentStyles& style);
  // The style of this frame: disabled, checked, hovered, else the base; an unset state's is the base.
  const UiComponentStyles& state_style(const elements::MouseState& outer) const;
  // Consumes the switch.
  elements::Hoverable build() &&;
};

}  // namespace kivoui::ui_components
