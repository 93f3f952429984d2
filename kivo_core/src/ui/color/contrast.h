// Readability of text on a background: the contrast ratio of two colours and the helpers that
// pick or adjust a text colour so it reaches a minimum ratio (4.5, or 3.0 when relaxed).
//
// Alpha takes no part in the ratio. Pure functions, any thread.
#pragma once

#include "ui/color/fill.h"

namespace kivo_core::ui::color {

float minimum_contrast(bool relaxed);

// The larger luminance term over the smaller; 1 when equal, 21 for white on black.
float contrast_ratio(Color a, Color b);

// The better of two candidates when it passes the minimum (alpha kept); else opaque black or
// white, whichever contrasts more with the base (white on a tie).
Color pick_contrasting_color(Color base, Color first, Color second, bool relaxed);

// An opaque colour: `fg` composited onto the opaque background, or, when that fails the
// minimum, mixed towards black or white by the smallest whole percentage that passes.
Color ensure_minimum_contrast(Color fg, Color bg, bool relaxed);

// Each colour of the foreground fill that fails the minimum against the background's single
// colour is replaced by `ensure_minimum_contrast`; the variant stays.
Fill adjust_for_contrast(const Fill& foreground, const Fill& background, bool relaxed);

}  // namespace kivo_core::ui::color
