// The mouse cursors an element can request.
#pragma once

#include <cstdint>

namespace kivoui {

enum class CursorShape : std::uint8_t {
  Arrow,
  IBeam,
  Crosshair,
  OpenHand,
  ClosedHand,
  NotAllowed,
  PointingHand,
  ResizeLeftRight,
  ResizeUpDown,
};

}  // namespace kivoui
