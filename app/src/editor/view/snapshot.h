// What the editor element reads while it lays out one frame, and the scroll corrections that
// keep the selections in sight. The scroll state is shared with the view behind a lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "editor/view/model/editor_model.h"

namespace kivo::editor {

struct ScrollState {
  std::mutex lock;
  // In em widths.
  float horizontal = 0;
  // In display lines, soft-wrapped lines counted one by one.
  float vertical = 0;
};

// Set by the view when a change should bring the selections into sight; served once.
struct AutoscrollRequest {
  std::mutex lock;
  bool requested = false;
};

// The soft-wrapped lines of one laid-out display row, as the display column each starts at
// (the first is 0).
struct RowLayout {
  std::vector<std::uint32_t> line_starts{0};
};

// Clamps the vertical position to [0, total - visible] and, when requested, scrolls so that the
// first and the last selection's heads are in sight with up to three lines of margin. True when
// a request was served.
bool autoscroll_vertically(const EditorModel& model, const kivoui::core::AppContext& app, ScrollState& scroll,
                           AutoscrollRequest& request, float total_lines, float visible_lines, float row_offset,
                           const std::vector<RowLayout>& rows);

}  // namespace kivo::editor
