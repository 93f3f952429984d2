// The box a reusable component draws from its style record: margins, paddings, border, corner
// radii and background around a child, with the record's width and height fixing the box
// (inside the margins) and centring the child in it.
#pragma once

#include "elements/element.h"
#include "ui_components/styles.h"

namespace kivoui::ui_components {

elements::ElementPtr styled_box(elements::ElementPtr child, const UiComponentStyles& style);

}  // namespace kivoui::ui_components
