/*
 * Derives colours from a theme by layering one of its fills over another at reduced alpha. The
 * opacity getters choose between a custom theme's percentage and a fixed one, and hint text uses
 * such a percentage to fade the text colour picked for contrast. Nothing is cached, so a changed
 * theme shows in the next call.
 */
#include "ui/theme/theme_colors.h"

#include "ui/color/contrast.h"

namespace kivo_core::ui::theme {
namespace {

using color::Color;
using color::Fill;


// The background is the base and the foreground the overlay. Reducing to one colour comes last, so
// a gradient background is blended at both ends before its mean is taken.
Color foreground_overlay(const KivoTheme& theme, float share) {
  return Fill::blend(theme.background, Fill::solid(theme.foreground).scale_alpha(share)).to_color();
}

}  // namespace

std::uint8_t Details::hint_text_opacity() const {
  // The pointer is null for the darker and lighter alternatives, which then get the fixed
  // percentage.
  auto* custom = std::get_if<CustomDetails>(&value);
  return custom ? custom->hint_text_opacity : 40;
}
std::uint8_t Details::foreground_button_opacity() const {
  auto* custom = std::get_if<CustomDetails>(&value);
  return custom ? custom->foreground_button_opacity : 30;
}
std::uint8_t Details::accent_button_opacity() const {
  auto* custom = std::get_if<CustomDetails>(&value);
  return custom ? custom->accent_button_opacity : 0;
}
std::uint8_t Details::button_hover_opacity() const {
  auto* custom = std::get_if<CustomDetails>(&value);
  return custom ? custom->button_hover_opacity : 10;
}
std::uint8_t Details::button_click_opacity() const {
  auto* custom = std::get_if<CustomDetails>(&value);
  return custom ? custom->button_click_opacity : 20;
}

Color foreground_overlay_5(const KivoTheme& theme) { return foreground_overlay(theme, 0.05f); }
Color foreground_overlay_10(const KivoTheme& theme) { return foreground_overlay(theme, 0.1f); }
Color foreground_overlay_15(const KivoTheme& theme) { return foreground_overlay(theme, 0.15f); }
Color foreground_overlay_20(const KivoTheme& theme) { return foreground_overlay(theme, 0.2f); }
Color foreground_overlay_40(const KivoTheme& theme) { return foreground_overlay(theme, 0.4f); }
Color foreground_overlay_60(const KivoTheme& theme) { return foreground_overlay(theme, 0.6f); }

Color tint_over_background(const KivoTheme& theme, Color tint) {
  // `with_alpha` replaces the tint's own alpha instead of scaling it, so a faint tint and an
  // opaque one of the same colour give the same result.
  return Fill::blend(theme.background, Fill::solid(tint.with_alpha(127))).to_color();
}

Color tint_over_foreground(const KivoTheme& theme, Color tint) {
  return Fill::blend(Fill::solid(theme.foreground), Fill::solid(tint.with_alpha(127))).to_color();
}

Fill background_over_accent_30(const KivoTheme& theme) {
  // Here the accent is the base and the faded background lies on top.
  return Fill::blend(theme.accent, theme.background.scale_alpha(0.3f));
}

Fill accent_over_background_60(const KivoTheme& theme) {
  // Reducing the background to one colour first leaves the accent to decide the direction of the
  // result; a gradient background under a solid accent would otherwise pass on its own.
  return Fill::blend(Fill::solid(theme.background.to_color()), theme.accent.scale_alpha(0.6f));
}

Fill accent_over_foreground_60(const KivoTheme& theme) {
  return Fill::blend(Fill::solid(theme.foreground), theme.accent.scale_alpha(0.6f));
}

// No blending happens here: the result is a translucent accent that still has to be drawn over
// something.
Fill accent_overlay_25(const KivoTheme& theme) { return theme.accent.scale_alpha(0.25f); }
Fill accent_overlay_60(const KivoTheme& theme) { return theme.accent.scale_alpha(0.6f); }

Color main_text_color(const KivoTheme& theme, const Fill& fill) {
  // Contrast is measured against one colour, so for a gradient fill it holds for the mean and not
  // for each end.
  return color::pick_contrasting_color(fill.to_color(), theme.background.to_color(),
                                       theme.foreground, /*relaxed=*/false);
}

Fill hint_text_color(const KivoTheme& theme, const Fill& fill) {
  // The float division matters, as whole-number division would turn 40 into 0. The text colour is
  // picked at full strength and faded afterwards, so the contrast check does not cover the faded
  // result.
  float share = static_cast<float>(theme.details.hint_text_opacity()) / 100.0f;
  return Fill::solid(main_text_color(theme, fill)).scale_alpha(share);
}

}  // namespace kivo_core::ui::theme
