/*
 * Computes where a positioned child starts and how long it may be, one axis at a time.
 * `max_length` serves layout, before the child has a size; `resolve` then takes the measured
 * length, finds the anchor point, adds the offset and alignment, and applies the bounds mode. The
 * two must agree on each mode, because some modes limit only the child's start in `resolve` and
 * leave the far end to `max_length`.
 */
#include "elements/stack/positioning.h"

#include <algorithm>

namespace kivoui::elements {

namespace {

// The lower bound wins when the bounds cross, a case `std::clamp` does not allow.
float clamp_to(float x, float lo, float hi) { return std::max(lo, std::min(x, hi)); }

float anchor_at(AnchorPoint p, float a0, float a1) {
  switch (p) {
    case AnchorPoint::Start: return a0;
    case AnchorPoint::End: return a1;
    case AnchorPoint::Center: return a0 + (a1 - a0) * 0.5f;
  }
  return a0;
}

// Room for a child aligned to a point `g` along `length`. With g = 30 of 100, Start leaves 70, End
// 30, and Center 60, twice the shorter side.
float available(ChildAlignment alignment, float g, float length) {
  switch (alignment) {
    case ChildAlignment::Start: return length - g;
    case ChildAlignment::End: return g;
    case ChildAlignment::Center: return 2 * std::min(g, length - g);
  }
  return length;
}

}  // namespace

std::expected<float, std::string> AxisPositioning::resolve(float c, float s0, float s1, float W,
                                                           const presenter::PositionCache& positions,
                                                           Axis axis) const {
  float a0 = s0, a1 = s1;
  if (position_id) {
    auto rect = positions.get(*position_id);
    if (!rect) return std::unexpected("Position not found for element with position_id " + *position_id);
    a0 = along(rect->min, axis);
    a1 = along(rect->max, axis);
  }
  float p = anchor_at(anchor_point, a0, a1);
  float o = offset;
  if (offset_is_fraction) {
    // With anchor bounds in mode 1 the fraction is of the free space, so 0.5 puts a 20 point child
    // 40 points into a 100 point anchor; elsewhere it is of the anchor's full length.
    o = bounds_reference == BoundsReference::AnchorBounds && bounds_mode == 1 ? offset * std::max(a1 - a0 - c, 0.0f)
                                                                              : offset * (a1 - a0);
  }
  float x = o;
  switch (child_alignment) {
    case ChildAlignment::End: x += p - c; break;
    case ChildAlignment::Center: x += p - c * 0.5f; break;
    case ChildAlignment::Start: x += p; break;
  }
  if (bounds_reference == BoundsReference::AnchorBounds) {
    switch (bounds_mode) {
      case 1: return clamp_to(x, a0, std::max(a0, a1 - c));
      // A child longer than the window starts at 0, so its beginning stays visible.
      case 2: return clamp_to(x, 0, std::max(W - c, 0.0f));
      case 3: return clamp_to(x, 0, W);
      case 4: return x;
      default: break;
    }
  } else {
    switch (bounds_mode) {
      case 1: return clamp_to(x, s0, s1);
      case 2: return clamp_to(x, 0, std::max(W - c, 0.0f));
      case 3: return x;
      default: break;
    }
  }
  // Fit: inside the stack, pulled back from the window's far edge, centred when even that fails.
  float fitted = clamp_to(x, s0, std::max(s0, s1 - c));
  // For a stack from 100 to 300 in a window of 320, a child of 250 first lands at 100, would end
  // at 350, and moves to 50. A child of 310 would move to -10 and is centred at 5 instead.
  if (fitted + c > W) fitted = s1 - c;
  if (fitted < 0) return (W - c) * 0.5f;
  return fitted;
}

float AxisPositioning::max_length(float m, float S, float W, const presenter::PositionCache& positions,
                                  Axis axis) const {
  if (bounds_reference == BoundsReference::ParentBounds && bounds_mode == 1) {
    float g = (offset_is_fraction ? offset * S : offset) + anchor_at(anchor_point, 0, S);
    return clamp_to(available(child_alignment, g, S), 0, S);
  }
  if (bounds_reference == BoundsReference::AnchorBounds && bounds_mode == 3 && position_id) {
    auto rect = positions.get(*position_id);
    // The missing anchor is no error at this stage: the child is measured with the incoming
    // maximum, and `resolve` reports the absence.
    if (!rect) return m;
    float a0 = along(rect->min, axis), a1 = along(rect->max, axis);
    float g = anchor_at(anchor_point, a0, a1) + (offset_is_fraction ? offset * (a1 - a0) : offset);
    return clamp_to(available(child_alignment, g, W), 0, W);
  }
  return m;
}

SizeConstraint OffsetPositioning::constraint(const SizeConstraint& in, Vec2 S, Vec2 window,
                                             const presenter::PositionCache& positions) const {
  Vec2 max{x.max_length(in.max.x, S.x, window.x, positions, Axis::horizontal),
           y.max_length(in.max.y, S.y, window.y, positions, Axis::vertical)};
  // The minimum is lowered to the new maximum, so a large incoming minimum cannot undo the limit.
  return {in.min.min(max), max};
}

}  // namespace kivoui::elements
