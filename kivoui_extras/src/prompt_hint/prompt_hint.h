// The hint labels of the AI prompt ("Attach context", "Follow up with existing conversation"):
// a key-cap chip as tall as the prompt line, then the hint text, in the appearance's looks.
#pragma once

#include <string>

#include "core/app_context.h"
#include "elements/element.h"
#include "keymap/keystroke.h"

namespace kivoui_extras::prompt_hint {

// The appearance's font size times 1.2.
float line_height(const kivoui::core::AppContext& app);

kivoui::elements::ElementPtr label(const kivoui::keymap::Keystroke& keystroke, std::string text,
                                   const kivoui::core::AppContext& app);

}  // namespace kivoui_extras::prompt_hint
