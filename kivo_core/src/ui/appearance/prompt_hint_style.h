// The looks of the AI prompt's hint label ("Attach context", "Follow up with existing
// conversation"): a key cap chip sized to the prompt line, then the hint text.
#pragma once

#include "ui/appearance/appearance.h"

namespace kivo_core::ui::appearance {

// The appearance's font size times 1.2.
float prompt_line_height(const Appearance& appearance);

struct PromptHintStyle {
  style::UiComponentStyles key_cap;  // the keyboard-shortcut style with the prompt's overrides
  style::FamilyId text_font_family;
  float text_font_size;
  float text_line_height_ratio = 1.2f;
  color::Color text_color;
};

PromptHintStyle prompt_hint_style(const Appearance& appearance);

}  // namespace kivo_core::ui::appearance
