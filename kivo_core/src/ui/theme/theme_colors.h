// Colours derived from a theme: the fixed overlay levels that tint separators, hover
// backgrounds and subtle surfaces, and the text colours that stay readable on a fill.
//
// Pure functions over the theme, any thread.
#pragma once

#include "ui/theme/kivo_theme.h"

namespace kivo_core::ui::theme {

// The foreground at the given share of its alpha over the background, as one colour.
color::Color foreground_overlay_5(const KivoTheme& theme);
color::Color foreground_overlay_10(const KivoTheme& theme);
color::Color foreground_overlay_15(const KivoTheme& theme);
color::Color foreground_overlay_20(const KivoTheme& theme);
color::Color foreground_overlay_40(const KivoTheme& theme);
color::Color foreground_overlay_60(const KivoTheme& theme);

// The colour at alpha 127 over the background, or over the foreground.
color::Color tint_over_background(const KivoTheme& theme, color::Color tint);
color::Color tint_over_foreground(const KivoTheme& theme, color::Color tint);

color::Fill background_over_accent_30(const KivoTheme& theme);
color::Fill accent_over_background_60(const KivoTheme& theme);
color::Fill accent_over_foreground_60(const KivoTheme& theme);
color::Fill accent_overlay_25(const KivoTheme& theme);
color::Fill accent_overlay_60(const KivoTheme& theme);

// The background's or the foreground's colour, whichever reads better on the fill (black or
// white when neither reaches 4.5).
color::Color main_text_color(const KivoTheme& theme, const color::Fill& fill);
// `main_text_color` at the theme's hint-text opacity.
color::Fill hint_text_color(const KivoTheme& theme, const color::Fill& fill);

}  // namespace kivo_core::ui::theme
