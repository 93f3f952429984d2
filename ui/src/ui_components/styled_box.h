// The box a reusable component draws from its style record: margins, paddings, border, corner
// radii and background around a child, with the record's width and height fixing the box
// (inside the margins) and centring the child in it.
#pragma once

#include "elements/element.h"
#include "scene/primitives.h"
#include "ui/style/ui_component_styles.h"

namespace kivoui::ui_components {

using kivo_core::ui::style::UiComponentStyles;

scene::Fill scene_fill(const kivo_core::ui::style::PaintFill& fill);

elements::ElementPtr styled_box(elements::ElementPtr child, const UiComponentStyles& style);

}  // namespace kivoui::ui_components
