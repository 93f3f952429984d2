// The pure geometry of window placement: monitors, the monitor a requested rectangle goes to, and
// the correction of a window that would open partly below its monitor.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/geometry.h"

namespace kivoui::windowing::native {

// Physical pixels are device pixels; logical ones are physical divided by the scale factor.
struct Monitor {
  Rect physical;
  float scale = 1.0f;
  Rect logical_bounds() const;
};

inline constexpr Vec2 minimum_inner_size{480, 192};
inline constexpr Vec2 default_inner_size{1280, 800};
// How close a new window's bottom may come to its monitor's bottom edge, in physical pixels.
inline constexpr int offscreen_margin = 100;

// The monitor that overlaps `rect` (logical) most; on equal overlaps the later one. None when no
// monitor overlaps it (touching edges do not count).
std::optional<std::size_t> monitor_for_rect(std::span<const Monitor> monitors, const Rect& rect);

// How far to move a window up (physical pixels) so that its bottom stays `offscreen_margin` above
// its monitor's bottom edge, or none. Never moves it above y = 0.
std::optional<int> offscreen_shift(int outer_top, int outer_height, int monitor_bottom);

// The default size of a new window, made to fit the usable area (logical) of the monitor it opens
// on: a small screen at a high scale is smaller than the default. Never below the minimum size.
Vec2 fit_default_size(Vec2 size, Vec2 usable);
// A logical coordinate scaled to physical pixels: nearest, halves away from zero, clamped to the
// 32-bit range, NaN giving 0.
std::int32_t to_physical(float logical, float scale);

// The monitors SDL reports, scaled by the desktop's scale.
std::vector<Monitor> current_monitors(float scale);

}  // namespace kivoui::windowing::native
