/*
 * Converts grid positions between four numberings: absolute rows, displayed rows (only those
 * inside the shown ranges, counted from zero), stable rows (absolute plus the dropped row count)
 * and logical lines that ignore wrapping. DisplayedOutput does the range arithmetic by binary
 * search, and the free functions add a fallback for rows it cannot map. The GridHandler methods
 * pass in the grid's current ranges, and conversions between displayed and stable go through
 * absolute rows.
 */
#include "terminal/model/grid/displayed_output.h"

#include <algorithm>

#include <fmt/format.h>

#include "log.h"
#include "terminal/model/grid/grid_handler.h"

namespace kivo::terminal::model::grid {

namespace {

const std::shared_ptr<spdlog::logger>& displayed_log() {
  static const auto logger = kivo::log::get("kivo::terminal::model::grid::displayed_output");
  return logger;
}

}  // namespace

std::string debug_point(Point p) { return fmt::format("Point {{ row: {}, col: {} }}", p.row, p.col); }

// Ranges must be sorted by start and not overlap, since both lookups binary search them. Ends are
// inclusive: ranges 2-4 and 8-9 give first_displayed_ {0, 3} and count_ 5.
DisplayedOutput::DisplayedOutput(std::vector<DisplayedRange> ranges) : ranges_(std::move(ranges)) {
  first_displayed_.reserve(ranges_.size());
  for (const DisplayedRange& r : ranges_) {
    first_displayed_.push_back(count_);
    // An empty range has end below start; the check stops the unsigned subtraction from wrapping
    // around.
    if (r.end >= r.start) count_ += r.end - r.start + 1;
  }
}

std::optional<std::uint64_t> DisplayedOutput::displayed_row(std::uint64_t absolute) const {
  // The last range starting at or before the row.
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), absolute,
                             [](std::uint64_t row, const DisplayedRange& r) { return row < r.start; });
  if (it == ranges_.begin()) return std::nullopt;
  --it;
  // The row can fall in a gap: with ranges 2-4 and 8-9, row 6 finds 2-4 but lies past its end.
  if (it->end < it->start || absolute > it->end) return std::nullopt;
  return first_displayed_[static_cast<std::size_t>(it - ranges_.begin())] + (absolute - it->start);
}

std::optional<std::uint64_t> DisplayedOutput::absolute_row(std::uint64_t displayed) const {
  if (displayed >= count_) return std::nullopt;
  // The last range whose first displayed row is at or before `displayed`; empty ranges share
  // their first displayed row with the next one, so take the last of equals.
  auto it = std::upper_bound(first_displayed_.begin(), first_displayed_.end(), displayed);
  // Subtracting 1 cannot underflow: the first entry is 0, so upper_bound moves past it. With
  // ranges 2-4 and 8-9, displayed row 4 picks index 1 and gives 8 + (4 - 3) = 9.
  const auto i = static_cast<std::size_t>(it - first_displayed_.begin()) - 1;
  return ranges_[i].start + (displayed - first_displayed_[i]);
}

// A null `shown` means no filtering, so both numberings coincide. A hidden row comes back
// unchanged with a warning, so callers can't tell it from a translated one.
Point displayed_point(const DisplayedOutput* shown, Point absolute) {
  if (!shown) return absolute;
  if (auto row = shown->displayed_row(absolute.row)) return {*row, absolute.col};
  displayed_log()->warn("Could not translate point {} to its displayed location, returning given point instead",
                        debug_point(absolute));
  return absolute;
}

Point absolute_point(const DisplayedOutput* shown, Point displayed) {
  if (!shown) return displayed;
  if (auto row = shown->absolute_row(displayed.row)) return {*row, displayed.col};
  displayed_log()->warn("Could not translate point {} to its original location, returning given point instead",
                        debug_point(displayed));
  return displayed;
}

// --- translations on the grid ----------------------------------------------------------------------

Point GridHandler::displayed_point(Point absolute) const { return grid::displayed_point(displayed_output(), absolute); }

Point GridHandler::displayed_to_absolute_point(Point displayed) const {
  return absolute_point(displayed_output(), displayed);
}

std::uint64_t GridHandler::displayed_to_absolute_row(std::uint64_t displayed) const {
  const DisplayedOutput* shown = displayed_output();
  if (!shown) return displayed;
  if (auto row = shown->absolute_row(displayed)) return *row;
  displayed_log()->warn("Could not translate row {} to its original location, returning given row instead", displayed);
  return displayed;
}

Point GridHandler::displayed_to_stable_point(Point displayed) const {
  const Point absolute = displayed_to_absolute_point(displayed);
  return {absolute.row + dropped_rows(), absolute.col};
}

std::pair<std::uint64_t, std::uint64_t> GridHandler::displayed_to_stable_rows(std::uint64_t start,
                                                                              std::uint64_t end) const {
  return {displayed_to_stable_point({start, 0}).row, displayed_to_stable_point({end, 0}).row};
}

std::optional<Point> GridHandler::stable_to_displayed_point(Point stable) const {
  const std::uint64_t dropped = dropped_rows();
  // Rows below the dropped count no longer have an absolute row, and subtracting would wrap
  // around. With 100 dropped, stable row 105 is absolute row 5.
  if (stable.row < dropped) return std::nullopt;
  return displayed_point({stable.row - dropped, stable.col});
}

std::optional<std::pair<secrets::SecretHandle, const secrets::Secret*>> GridHandler::secret_at_displayed_point(
    Point point, bool is_absolute) const {
  return secrets_.at(is_absolute ? point : displayed_to_absolute_point(point));
}

// --- logical lines (positions independent of the width) -------------------------------------------

std::optional<Point> GridHandler::point_at_logical_line(std::uint64_t line, std::uint64_t offset) const {
  const std::uint64_t total = total_rows();
  std::uint64_t r = 0;
  // A logical line ends at a row that doesn't wrap, so this stops on the row after the `line`th
  // such ending.
  for (std::uint64_t ended = 0; ended < line && r < total; ++r) {
    if (!row_wraps(r)) ++ended;
  }
  if (r >= total) return std::nullopt;
  const std::uint64_t cols = columns();
  // The line's last row keeps any leftover offset, so the resulting column can exceed the width.
  // At 80 columns, offset 85 in a line wrapping from row 0 gives row 1, column 5.
  while (offset >= cols && row_wraps(r) && r + 1 < total) {
    offset -= cols;
    ++r;
  }
  return Point{r, offset};
}

// Inverse of point_at_logical_line: the result's row holds the line index and its col the offset
// within that line. It scans from row 0, so cost grows with depth.
Point GridHandler::logical_line_point(Point absolute) const {
  std::uint64_t start = absolute.row;
  while (start > 0 && row_wraps(start - 1)) --start;
  std::uint64_t wrapping_above = 0;
  for (std::uint64_t r = 0; r < start; ++r) {
    if (row_wraps(r)) ++wrapping_above;
  }
  // Each wrapping row above continues into the next, so subtracting them leaves the count of
  // finished lines.
  return {start - wrapping_above, (absolute.row - start) * columns() + absolute.col};
}

}  // namespace kivo::terminal::model::grid
