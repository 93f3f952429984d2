// The round marks the toggles share: knobs, thumbs, dots and the translucent halos drawn behind
// them while the pointer is on them.
#pragma once

#include "elements/element.h"
#include "scene/primitives.h"

namespace kivoui::ui_components {

// The halo of a switch knob or slider thumb.
inline constexpr Color halo_color{170, 170, 170, 100};
// The fainter halo of a checkbox or radio option.
inline constexpr Color faint_halo_color{170, 170, 170, 50};

// A circle of `diameter` in a plain container; `shadow` gives it the knob's drop shadow.
elements::ElementPtr round_mark(scene::Fill fill, float diameter, bool shadow = false);

}  // namespace kivoui::ui_components
