/*
 * Keeps the style builder in step with the theme and line-height ratio: each setter stores its
 * value, rebuilds, then returns the event.
 */
#include "ui/appearance/appearance.h"

namespace kivo_core::ui::appearance {

Appearance::Appearance(theme::KivoTheme theme, Fonts fonts, float line_height_ratio)
    : theme_(std::move(theme)), fonts_(fonts), line_height_ratio_(line_height_ratio) {
  rebuild();
}

void Appearance::rebuild() {
  ui_builder_ = builder::UiBuilder{theme_, fonts_.ui_font_family, 12.0f, 14.0f, line_height_ratio_};
}

ThemeChanged Appearance::set_theme(theme::KivoTheme theme) {
  theme_ = std::move(theme);
  rebuild();
  return {};
}

LineHeightRatioChanged Appearance::set_line_height_ratio(float ratio) {
  // Built before the assignment below, which would otherwise lose the old ratio.
  LineHeightRatioChanged event{line_height_ratio_, ratio};
  line_height_ratio_ = ratio;
  rebuild();
  return event;
}

}  // namespace kivo_core::ui::appearance
