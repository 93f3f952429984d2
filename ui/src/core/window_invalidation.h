// What must be rendered again in one window.
#pragma once

#include <unordered_set>

#include "core/ids.h"

namespace kivoui::core {

struct WindowInvalidation {
  std::unordered_set<EntityId> updated;  // views to render again
  std::unordered_set<EntityId> removed;  // views released since the last delivery
  bool frame_requested = false;          // a frame even when no view changed

  bool is_empty() const { return updated.empty() && removed.empty() && !frame_requested; }
};

}  // namespace kivoui::core
