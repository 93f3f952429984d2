/*
 * Computes where windows go and how large they are, from monitor rectangles and a scale. Apart
 * from `current_monitors`, which asks SDL, the functions depend only on their arguments.
 */
#include "windowing/native/window_geometry.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivoui::windowing::native {

Rect Monitor::logical_bounds() const {
  return Rect::from_origin_size(physical.min * (1.0f / scale), physical.size() * (1.0f / scale));
}

std::optional<std::size_t> monitor_for_rect(std::span<const Monitor> monitors, const Rect& rect) {
  std::optional<std::size_t> chosen;
  float chosen_area = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    Rect bounds = monitors[i].logical_bounds();
    if (!bounds.intersects(rect)) continue;
    Rect overlap = bounds.intersection(rect);
    float area = overlap.width() * overlap.height();
    if (chosen && chosen_area > area) continue;
    chosen = i;
    chosen_area = area;
  }
  return chosen;
}

std::optional<int> offscreen_shift(int outer_top, int outer_height, int monitor_bottom) {
  // The bottom edge, not the height: a monitor below another starts at a y greater than 0.
  const long long overflow = static_cast<long long>(outer_top) + outer_height + offscreen_margin - monitor_bottom;
  // With top 300, height 800 and monitor bottom 1080 the overflow is 300 + 800 + 100 - 1080 = 120,
  // and the window moves up to 180. With top 100 and height 1000 it is again 120, but the top
  // would land at -20, so the window is not moved at all.
  if (overflow <= 0 || outer_top - overflow < 0) return std::nullopt;
  return static_cast<int>(overflow);
}

Vec2 fit_default_size(Vec2 size, Vec2 usable) {
  // An area the display does not report (zero) leaves the size as it is.
  if (usable.x > 0) size.x = std::min(size.x, usable.x);
  if (usable.y > 0) size.y = std::min(size.y, usable.y);
  // The minimum is applied last and wins: a usable width of 400 still gives 480.
  return size.max(minimum_inner_size);
}

std::int32_t to_physical(float logical, float scale) {
  const double value = std::round(static_cast<double>(logical) * scale);
  // NaN fails both comparisons below, so it is caught first. The limits are checked before the
  // cast because converting an out-of-range value is undefined.
  if (std::isnan(value)) return 0;
  if (value >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (value <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::vector<Monitor> current_monitors(float scale) {
  std::vector<Monitor> monitors;
  // SDL answers a negative count on failure; the loop then does not run and the list is empty.
  const int count = SDL_GetNumVideoDisplays();
  for (int i = 0; i < count; ++i) {
    SDL_Rect r;
    if (SDL_GetDisplayBounds(i, &r) != 0) continue;
    monitors.push_back({Rect::from_origin_size({float(r.x), float(r.y)}, {float(r.w), float(r.h)}), scale});
  }
  return monitors;
}

}  // namespace kivoui::windowing::native
