// The accent colour of a theme imported from another terminal's configuration: the file's own
// accent when it gives one, else the palette colour that stands out most from both the background
// and the foreground, by the CIEDE2000 colour difference.
#pragma once

#include <span>

#include "ui/color/color.h"

namespace kivo::themes::theme_creator {

using Color = kivo_core::ui::color::Color;

struct Lab {
  double l = 0;
  double a = 0;
  double b = 0;
};

// CIE L*a*b* under the D65 white point, from the colour's red, green and blue (sRGB).
Lab to_lab(Color color);
// The CIEDE2000 difference of two colours.
double ciede2000(const Lab& first, const Lab& second);

// `candidate` (made opaque) when it differs from `foreground` in red, green or blue; otherwise the
// palette colour with the highest summed difference to the background and to the candidate (a
// later one wins a tie), opaque; opaque white, logged, for an empty palette. Alpha is ignored on
// the way in.
Color pick_accent(Color background, Color foreground, Color candidate, std::span<const Color> palette);

}  // namespace kivo::themes::theme_creator
