/*
 * Brings a scroll multiplier into its accepted range and logs a warning when clamping changes it.
 */
#include "settings/scroll.h"

#include <algorithm>
#include <cmath>

#include "log.h"

namespace kivo::settings::scroll {

float bounded_scroll_multiplier(float multiplier) {
  // NaN fails every ordered comparison, so `std::clamp` would return it unchanged; it becomes 3
  // instead, without a warning.
  if (std::isnan(multiplier)) return MouseScrollMultiplier::default_value();
  const float bounded = std::clamp(multiplier, min_scroll_multiplier, max_scroll_multiplier);
  if (bounded != multiplier) {
    log::get("kivo::settings::scroll")
        ->warn("Mouse scroll multiplier {} is outside {} to {}; using {}", multiplier, min_scroll_multiplier,
               max_scroll_multiplier, bounded);
  }
  return bounded;
}

}  // namespace kivo::settings::scroll
