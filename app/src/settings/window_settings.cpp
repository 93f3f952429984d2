#include "settings/window_settings.h"

#include <algorithm>

#include "log.h"

namespace kivo::window_settings {

std::uint8_t bounded_opacity(std::uint8_t opacity) {
  if (opacity < min_opacity) {
    log::get("kivo::window_settings")->warn("Window background opacity should not be smaller than {}", min_opacity);
    return min_opacity;
  }
  if (opacity > max_opacity) {
    log::get("kivo::window_settings")->warn("Window background opacity should not be bigger than {}", max_opacity);
    return max_opacity;
  }
  return opacity;
}

std::uint8_t bounded_blur_radius(std::uint8_t radius) {
  const std::uint8_t bounded = std::clamp(radius, min_blur_radius, max_blur_radius);
  if (bounded != radius) {
    log::get("kivo::window_settings")
        ->warn("Window background blur radius {} is outside {} to {}; using {}", radius, min_blur_radius,
               max_blur_radius, bounded);
  }
  return bounded;
}

std::uint16_t bounded_window_cells(std::uint16_t cells) {
  return std::clamp(cells, min_window_cells, max_window_cells);
}

}  // namespace kivo::window_settings
