/*
 * Computes thumb length and drag distance from one scroll snapshot, holding no state.
 */
#include "elements/scroll/scroll_state.h"

#include <algorithm>

namespace kivoui::elements {

float thumb_size_ratio(const ScrollData& d, float track_length) {
  return std::max(d.visible_px / std::max(d.total_size, 1.0f), std::min(min_thumb_length / track_length, 1.0f));
}

std::optional<float> drag_delta(const ScrollData& d, float from, float to) {
  float remaining = d.total_size - d.scroll_start - d.visible_px;
  if (to > from && remaining <= 0) return std::nullopt;
  if (to < from && d.scroll_start <= 0) return std::nullopt;
  if (to == from || d.total_size <= 0) return std::nullopt;
  // With 100 of 400 pixels visible, dragging the thumb 10 pixels forward gives -10 / 0.25 = -40,
  // towards the end of the content.
  return (from - to) / (d.visible_px / d.total_size);
}

}  // namespace kivoui::elements
