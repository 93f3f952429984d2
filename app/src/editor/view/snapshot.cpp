/*
 * Keeps the vertical scroll position in range and serves pending requests to bring the selections
 * into sight. Selection heads are mapped to display points, then to soft-wrapped lines through the
 * row layouts, and the position moves only when the lines with their margin don't fit the view.
 * Both locks are held until the function returns, the scroll lock taken first; other code that
 * needs both must keep that order.
 */
#include "editor/view/snapshot.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/app_context.h"
#include "log.h"

namespace kivo::editor {

namespace {

auto logger() { return kivo::log::get("kivo::editor::view::snapshot"); }

// The soft-wrapped line of a head: the lines of the rows before it, plus the line of its row
// that holds the column. A column exactly at a wrap is on the later line when `after_wrap`.
std::optional<float> wrapped_line(const std::vector<RowLayout>& rows, DisplayPoint head, bool after_wrap) {
  if (head.row >= rows.size()) return std::nullopt;
  float line = 0;
  for (std::uint32_t row = 0; row < head.row; ++row) line += static_cast<float>(rows[row].line_starts.size());
  const auto& starts = rows[head.row].line_starts;
  std::size_t index = 0;
  for (std::size_t i = 1; i < starts.size(); ++i) {
    if (head.column > starts[i] || (head.column == starts[i] && after_wrap)) index = i;
  }
  return line + static_cast<float>(index);
}

}  // namespace

bool autoscroll_vertically(const EditorModel& model, const kivoui::core::AppContext& app, ScrollState& scroll,
                           AutoscrollRequest& request, float total_lines, float visible_lines, float row_offset,
                           const std::vector<RowLayout>& rows) {
  std::lock_guard scroll_lock(scroll.lock);
  const float limit = std::max(0.0f, total_lines - visible_lines);
  // NaN would pass through comparisons unpredictably, so it is caught first and means the bottom.
  scroll.vertical = std::isnan(scroll.vertical) ? limit : std::max(0.0f, std::min(scroll.vertical, limit));
  std::lock_guard request_lock(request.lock);
  if (!request.requested) return false;
  // Cleared before the work that can fail, so a failed request isn't retried on the next frame.
  request.requested = false;

  const Buffer& buffer = model.active_buffer(app);
  const DisplayMap& map = model.active_display_map(app);
  const Selection& first = buffer.selections().front();
  const Selection& last = buffer.selections().back();
  auto first_head = map.anchor_display_point(buffer, first.head());
  auto last_head = map.anchor_display_point(buffer, last.head());
  if (!first_head || !last_head) {
    logger()->error("Error trying to turn selection into display point {}",
                    first_head ? last_head.error() : first_head.error());
    return false;
  }
  const auto top_line = wrapped_line(rows, *first_head, first.after_wrap);
  const auto bottom_line = wrapped_line(rows, *last_head, last.after_wrap);
  if (!top_line || !bottom_line) {
    logger()->error("Failed to get softwrapped point from display point");
    return false;
  }
  const float top = *top_line + row_offset;
  const float bottom = *bottom_line + 1 + row_offset;
  // With 10 visible lines and a span of 1, floor(4.5) = 4 is capped to 3; with 4 visible lines the
  // margin is 1. A span of 12 in 10 lines gives -1, and only the clamp above takes effect.
  const float margin = std::min(3.0f, std::floor((visible_lines - (bottom - top)) * 0.5f));
  if (margin < 0) return false;
  if (scroll.vertical > std::max(0.0f, top - margin)) {
    scroll.vertical = std::min(std::max(0.0f, top - margin), limit);
  } else if (bottom + margin >= scroll.vertical + visible_lines) {
    // With bottom 21, margin 3 and 10 visible lines, a position of 10 moves to 14.
    scroll.vertical = std::min(bottom + margin - visible_lines, limit);
  }
  return true;
}

}  // namespace kivo::editor
