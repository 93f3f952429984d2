// How the reusable components turn their style records into element settings: fills, corners,
// sides (handed over by name, since the record keeps top, bottom, left, right and the container
// top, left, bottom, right), weights, and the decorated, sized box that buttons and styled child
// views share.
#pragma once

#include <optional>

#include "elements/container.h"
#include "elements/element.h"
#include "fonts/types.h"
#include "scene/primitives.h"
#include "ui/style/ui_component_styles.h"

namespace kivoui::ui_components {

using kivo_core::ui::style::UiComponentStyles;

scene::Fill scene_fill(const kivo_core::ui::style::PaintFill& fill);
// An unset fill draws nothing.
scene::Fill scene_fill(const std::optional<kivo_core::ui::style::PaintFill>& fill);
// An unset record gives four unset corners.
scene::CornerRadii scene_corners(const std::optional<kivo_core::ui::style::CornerRadii>& radii);
// An unset record gives 0 on every side.
elements::Edges container_edges(const std::optional<kivo_core::ui::style::Lengths>& lengths);
// An unset weight is normal.
fonts::Weight font_weight(const std::optional<kivo_core::ui::style::Weight>& weight);

// The child in a container with the record's corners, four-sided border, background, padding
// and margin.
elements::Container decorated(elements::ElementPtr child, const UiComponentStyles& style);
// Within the record's width and height where it sets them (the box, margins included); the
// element unchanged when it sets neither.
elements::ElementPtr sized(elements::ElementPtr element, const UiComponentStyles& style);

// A constrained box of exactly `size`.
elements::ElementPtr exactly(elements::ElementPtr child, Vec2 size);

}  // namespace kivoui::ui_components
