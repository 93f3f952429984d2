// The drive side panel's resize limits, in pixels, for the width its window has available.
#pragma once

#include <algorithm>
#include <utility>

namespace kivo::drive_panel {

inline constexpr float kMinimumWidth = 250;

// (minimum, maximum): 250, and three quarters of the available width but never below 250.
inline std::pair<float, float> width_bounds(float available_width) {
  return {kMinimumWidth, std::max(0.75f * available_width, kMinimumWidth)};
}

}  // namespace kivo::drive_panel
