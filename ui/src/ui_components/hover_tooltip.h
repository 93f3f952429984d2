// Shows a tooltip beside an element while the mouse is over it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "elements/hoverable.h"
#include "ui/builder/ui_builder.h"

namespace kivoui::ui_components {

// Where on a box a tooltip attaches, as (horizontal, vertical) with start = left or top.
enum class TooltipPlacement : std::uint8_t {
  StartStart = 0,
  CenterStart = 1,
  EndStart = 2,
  EndEnd = 3,
  StartCenter = 4,
  CenterCenter = 5,
  EndCenter = 6,
};

// The child in a stack inside a hoverable over `hover_state`. While hovered the stack also holds
// a tooltip box (the tooltip style merged with `override_style`): the point `anchor` of the
// child meets the point `tooltip_point` of the tooltip, moved by `offset`.
elements::ElementPtr with_hover_tooltip(const kivo_core::ui::builder::UiBuilder& builder,
                                        elements::MouseStateHandle hover_state, elements::ElementPtr child,
                                        std::string tooltip_text,
                                        const std::optional<kivo_core::ui::style::UiComponentStyles>& override_style,
                                        TooltipPlacement anchor, TooltipPlacement tooltip_point, Vec2 offset);

}  // namespace kivoui::ui_components
