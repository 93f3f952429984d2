#include "settings/font.h"

#include <algorithm>
#include <cmath>

#include "log.h"

namespace kivo::settings::font {

float bounded_font_size(float size, float fallback) {
  if (std::isnan(size)) return fallback;
  float bounded = std::clamp(size, min_font_size, max_font_size);
  if (bounded != size) {
    log::get("kivo::settings::font")->warn("Font size {} is outside {} to {}; using {}", size, min_font_size, max_font_size, bounded);
  }
  return bounded;
}

float bounded_line_height(float ratio) {
  if (std::isnan(ratio)) return LineHeightRatio::default_value();
  float bounded = std::clamp(ratio, min_line_height, max_line_height);
  if (bounded != ratio) {
    log::get("kivo::settings::font")
        ->warn("Line height ratio {} is outside {} to {}; using {}", ratio, min_line_height, max_line_height, bounded);
  }
  return bounded;
}

}  // namespace kivo::settings::font
