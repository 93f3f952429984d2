// Where a positioned stack child goes: relative to the stack's rectangle or to a rectangle saved
// under a position id, per axis, kept inside the stack, the anchor or the window.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "core/geometry.h"
#include "elements/element.h"
#include "presenter/position_cache.h"

namespace kivoui::elements {

enum class AnchorPoint : std::uint8_t { Start = 0, End = 1, Center = 2 };
enum class ChildAlignment : std::uint8_t { Start = 0, End = 1, Center = 2 };
enum class BoundsReference : std::uint8_t { ParentBounds = 0, AnchorBounds = 1 };

struct AxisPositioning {
  std::optional<std::string> position_id;
  float offset = 0;
  bool offset_is_fraction = false;
  AnchorPoint anchor_point = AnchorPoint::Start;
  ChildAlignment child_alignment = ChildAlignment::Start;
  BoundsReference bounds_reference = BoundsReference::ParentBounds;
  std::uint8_t bounds_mode = 3;  // ParentBounds 3: unchanged

  // The child's coordinate along this axis, or "Position not found for element with position_id ...".
  std::expected<float, std::string> resolve(float child_length, float stack_start, float stack_end,
                                            float window_length, const presenter::PositionCache& positions,
                                            Axis axis) const;
  // The largest length the child may take along this axis.
  float max_length(float incoming_max, float stack_length, float window_length,
                   const presenter::PositionCache& positions, Axis axis) const;
};

struct OffsetPositioning {
  AxisPositioning x;
  AxisPositioning y;

  SizeConstraint constraint(const SizeConstraint& incoming, Vec2 stack_size, Vec2 window_size,
                            const presenter::PositionCache& positions) const;
};

}  // namespace kivoui::elements
