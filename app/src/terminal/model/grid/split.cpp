// Cutting a grid in two at a row: self-contained new grids, the source untouched.
#include <algorithm>

#include "terminal/model/grid/grid_handler.h"

namespace kivo::terminal::model::grid {

// Builds one or two new grids from the rows on each side of a cut, without changing the source.
// Rows above the cut make the first grid, and a second exists only if rows remain below. The
// second is told how many rows the first holds, which is how the source's cursor positions are
// shifted into it.
std::pair<GridHandler, std::optional<GridHandler>> GridHandler::split_at_row(std::uint64_t split_row) const {
  auto [above, below] = rows_split(0, total_rows(), split_row);
  GridHandler first = from_rows(std::move(above), 0);
  if (below.empty()) return {std::move(first), std::nullopt};
  const std::uint64_t first_rows = first.total_rows();
  return {std::move(first), from_rows(std::move(below), first_rows)};
}

GridHandler GridHandler::from_rows(std::vector<Row> rows, std::uint64_t first_row) const {
  // A grid holds at least one row.
  if (rows.empty()) rows.emplace_back(columns());
  const std::uint64_t n = rows.size();
  // The grid is made as tall as its rows, so all of them are visible and none become history.
  GridHandler out(GridSize{n, columns(), 0, 0}, storage_.max_scroll_limit(), events_, is_alt_screen_,
                  skip_secret_scan_, false);
  out.storage_.replace_rows(std::move(rows), n, columns());
  const std::uint64_t history = history_size();
  auto moved = [&](ScreenPoint p) {
    const std::uint64_t absolute = p.line + history;
    if (absolute < first_row) return ScreenPoint{0, 0};
    if (absolute - first_row >= n) return ScreenPoint{n - 1, columns() - 1};
    return ScreenPoint{absolute - first_row, p.col};
  };
  out.storage_.cursor = storage_.cursor;
  out.storage_.cursor.point = moved(storage_.cursor.point);
  out.storage_.saved_cursor = storage_.saved_cursor;
  out.storage_.saved_cursor.point = moved(storage_.saved_cursor.point);
  out.storage_.max_cursor_point = moved(storage_.max_cursor_point);
  out.tabs_ = tabs_;
  out.cell_width_px_ = cell_width_px_;
  out.cell_height_px_ = cell_height_px_;
  out.mode_ = mode_;
  out.cursor_style_ = cursor_style_;
  out.active_charset_ = active_charset_;
  out.reset_grid_ = reset_grid_;
  out.secrets_.set_obfuscation_disabled(secrets_.obfuscation_disabled());
  out.dirty_range_ = dirty_range_;
  out.finished_ = finished_;
  // Secrets aren't copied from the source but searched for again across the new rows.
  if (!skip_secret_scan_) out.scan_secrets(Point{0, 0}, Point{n - 1, columns() - 1});
  return out;
}

}  // namespace kivo::terminal::model::grid
