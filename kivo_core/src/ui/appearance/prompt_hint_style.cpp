/*
 * Derives the prompt hint's looks from the current appearance, starting from the shared
 * keyboard-shortcut style and laying the prompt's own sizes and colors over it.
 */
#include "ui/appearance/prompt_hint_style.h"

#include "ui/theme/theme_colors.h"

namespace kivo_core::ui::appearance {
namespace {

color::Color scaled_alpha(color::Color c, float factor) {
  return c.with_alpha(color::to_channel(static_cast<float>(c.a) * factor));
}

}  // namespace

float prompt_line_height(const Appearance& appearance) { return appearance.fonts().font_size * 1.2f; }

PromptHintStyle prompt_hint_style(const Appearance& appearance) {
  const auto& builder = appearance.ui_builder();
  const auto& theme = appearance.theme();
  const color::Color text = builder::text_color(builder, theme.background, 1.0f);
  const float line_height = prompt_line_height(appearance);

  style::UiComponentStyles overrides;
  overrides.width = line_height;
  overrides.height = line_height;
  overrides.background = builder::paint_fill(color::Fill::solid(theme::foreground_overlay_10(theme)));
  overrides.font_family = appearance.fonts().ui_font_family;
  // At a font size of 13 the chip is a square of about 15.6 and its text has size 9.
  overrides.font_size = appearance.fonts().font_size - 4.0f;
  overrides.corner_radius = style::all_corners(style::CornerRadius::points(2));
  overrides.font_color = scaled_alpha(text, 0.9f);

  return {builder::keyboard_shortcut_style(builder).merge(overrides), appearance.fonts().font_family,
          appearance.fonts().font_size, 1.2f, scaled_alpha(text, 0.4f)};
}

}  // namespace kivo_core::ui::appearance
