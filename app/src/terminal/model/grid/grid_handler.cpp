/*
 * Addresses the grid's rows by one number, oldest first, wherever they are held, and does the
 * bookkeeping that follows output. With flat storage on, a lookup compares the number with the
 * flat row count: lower ones read flat storage, the rest are shifted into screen lines. With it
 * off, the number goes straight to the row buffer. Tracking the cursor widens the dirty range, and
 * apply_filter hands that range to the secret scan and the filter before collapsing it to the
 * cursor.
 */
#include "terminal/model/grid/grid_handler.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "fatal.h"
#include "features/feature_flag.h"

namespace kivo::terminal::model::grid {

namespace features = kivo_core::features;

std::uint64_t saturating_pixels(float value) {
  if (!(value > 0)) return 0;  // negative and NaN
  // As a float the maximum rounds up to 2^64, so whatever passes this test is below 2^64 and the
  // cast is defined. The cast drops the fraction: 17.9 gives 17.
  if (value >= static_cast<float>(std::numeric_limits<std::uint64_t>::max())) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return static_cast<std::uint64_t>(value);
}

bool GridHandler::flat_on() { return features::is_enabled(features::FeatureFlag::FlatStorage); }

bool GridHandler::uses_flat() const { return flat_on() && !is_alt_screen_; }

std::uint64_t GridHandler::next_history_epoch() {
  static std::atomic<std::uint64_t> next{1};
  // Grids share this counter, hence the atomic; relaxed order is enough because only distinct
  // values matter.
  return next.fetch_add(1, std::memory_order_relaxed);
}

// Zero lines or columns become 1, which keeps the row and tab invariants. With flat storage on,
// the row buffer gets a history limit of 0, as history lives in flat storage.
GridHandler::GridHandler(GridSize size, std::uint64_t max_scroll_limit, GridEventSink events,
                         bool is_alt_screen, bool skip_secret_scan, bool reset_done)
    : flat_storage_(max_scroll_limit, std::max<std::uint64_t>(size.columns, 1)),
      storage_(std::max<std::uint64_t>(size.lines, 1), std::max<std::uint64_t>(size.columns, 1),
               flat_on() ? 0 : max_scroll_limit, flat_on()),
      tabs_(std::max<std::uint64_t>(size.columns, 1)),
      events_(std::move(events)),
      cell_width_px_(saturating_pixels(size.cell_width_px)),
      cell_height_px_(saturating_pixels(size.cell_height_px)),
      scroll_region_{0, std::max<std::uint64_t>(size.lines, 1)},
      is_alt_screen_(is_alt_screen),
      skip_secret_scan_(skip_secret_scan),
      reset_grid_(reset_done ? 2 : 0) {
  // Stops at columns 0, 8, 16 and so on; 80 columns give ten, the last at 72.
  for (std::size_t i = 0; i < tabs_.size(); ++i) tabs_[i] = i % 8 == 0;
}

void GridHandler::set_max_scroll_limit(std::uint64_t limit) {
  flat_storage_.set_max_rows(limit);
  if (flat_on()) {
    flat_storage_.apply_row_limit();
  } else {
    storage_.set_max_scroll_limit(limit);
  }
}

RowRef GridHandler::row(std::uint64_t r) const {
  if (flat_on()) {
    const std::uint64_t flat_rows = flat_storage_.row_count();
    if (r < flat_rows) {
      auto materialised = flat_storage_.row(r);
      return materialised ? RowRef(std::move(*materialised)) : RowRef();
    }
    r -= flat_rows;
    if (r >= storage_.lines()) return RowRef();
    return RowRef(&storage_.screen(r));
  }
  if (r >= storage_.len()) return RowRef();
  return RowRef(&storage_.row(r));
}

bool GridHandler::row_wraps(std::uint64_t r) const {
  if (flat_on() && r < flat_storage_.row_count()) {
    // The index answers this without rebuilding the row.
    return !flat_storage_.index().entry(r).ends_line();
  }
  RowRef ref = row(r);
  return ref && ref->wraps();
}

std::optional<CellType> GridHandler::cell_type(std::uint64_t r, std::uint64_t col) const {
  if (flat_on() && r < flat_storage_.row_count()) return flat_storage_.index().cell_type(r, col);
  RowRef ref = row(r);
  if (!ref || col >= ref->size()) return std::nullopt;
  return (*ref)[col].cell_type();
}

bool GridHandler::row_has_content(std::uint64_t r) const {
  RowRef ref = row(r);
  return ref && ref->text_end(columns()) > 0;
}

bool GridHandler::has_content() const {
  for (std::uint64_t r = 0; r < total_rows(); ++r) {
    if (row_has_content(r)) return true;
  }
  return false;
}

void GridHandler::set_mark(std::uint64_t r, std::uint64_t col, std::uint8_t value) {
  if (r >= total_rows() || col >= columns()) return;
  if (flat_on() && r < flat_storage_.row_count()) {
    // Bring the row back into the buffer as the top screen line, mark it, and put it back.
    const std::uint64_t lines = visible_rows();
    resize_storage(lines + (flat_storage_.row_count() - r), columns());
    Row& top = storage_.screen(0);
    top.set_mark(col, value);
    top.raise_occ(col + 1);
    resize_storage(lines, columns());
    return;
  }
  // The bounds check at the top keeps the shifted index below the visible line count.
  Row& target = flat_on() ? storage_.screen(r - flat_storage_.row_count()) : storage_.row(r);
  target.set_mark(col, value);
  target.raise_occ(col + 1);
}

// Searches from the oldest row down and from right to left within a row, so the rightmost mark of
// the oldest marked row wins.
std::optional<Point> GridHandler::find_mark() const {
  const std::uint64_t total = total_rows();
  for (std::uint64_t r = 0; r < total; ++r) {
    RowRef ref = row(r);
    if (!ref || !ref->has_extras()) continue;
    for (std::uint64_t c = ref->size(); c-- > 0;) {
      const auto* extra = ref->extra(c);
      if (extra != nullptr && extra->has_mark()) return Point{r, c};
    }
  }
  return std::nullopt;
}

// Copies rows start to end - 1; split is an absolute row, not an offset. For 10, 15 and 12, the
// first list gets rows 10 and 11, the second 12 to 14. The end must not exceed the total row
// count.
std::pair<std::vector<Row>, std::vector<Row>> GridHandler::rows_split(std::uint64_t start,
                                                                      std::uint64_t end,
                                                                      std::uint64_t split) const {
  std::pair<std::vector<Row>, std::vector<Row>> out;
  for (std::uint64_t r = start; r < end; ++r) {
    RowRef ref = row(r);
    if (!ref) kivo::fatal("should not fail to get row within bounds");
    (r < split ? out.first : out.second).push_back(*ref);
  }
  return out;
}

Point GridHandler::cursor_point() const {
  return Point{storage_.cursor.point.line + history_size(), storage_.cursor.point.col};
}

std::uint64_t GridHandler::cursor_absolute_row() const {
  return storage_.cursor.point.line + history_size();
}

void GridHandler::track_cursor() { track_cursor_at(history_size()); }

// The furthest cursor point, less its row when at column 0 (unless the cursor stands there).
std::uint64_t GridHandler::last_written_row() const {
  const ScreenPoint c = cursor().point;
  const ScreenPoint furthest = std::max(max_cursor_point(), c);
  std::uint64_t row = furthest.line + history_size();
  if (furthest.col == 0 && row > 0 && !(c == furthest)) --row;
  return std::min(row, total_rows() - 1);
}

std::uint64_t GridHandler::first_unquiet_row(std::uint64_t from, std::uint64_t last) const {
  // The rows as row(r) finds them, without materialising stored rows, which keep no hint.
  const std::uint64_t flat_rows = flat_storage_.row_count();
  // Flat rows count as unquiet, and returning here also keeps r - flat_rows from wrapping below
  // zero.
  if (from < flat_rows) return from;
  const bool flat = flat_on();
  for (std::uint64_t r = from; r <= last; ++r) {
    const bool quiet = flat ? r - flat_rows < storage_.lines() && storage_.screen(r - flat_rows).quiet()
                            : r < storage_.len() && storage_.row(r).quiet();
    if (!quiet) return r;
  }
  // One past the range means that all of it was quiet.
  return last + 1;
}

// --- post-output step ----------------------------------------------------------------------------

void GridHandler::after_bytes_processed(std::string_view) { apply_filter(); }

void GridHandler::apply_filter() {
  // Must come first, so that the range takes in the cursor's final position.
  track_cursor();
  if (skip_secret_scan_) {
    secrets_.mark_stale();
  } else if (dirty_range_.start < dirty_range_.end || dirty_range_.start != cursor_point()) {
    const std::uint64_t cols = columns();
    // The range's end is exclusive but the scan's is inclusive: with 80 columns, an end at row 7,
    // column 0 becomes row 6, column 79.
    const Point end = dirty_range_.end.col > 0 ? Point{dirty_range_.end.row, dirty_range_.end.col - 1}
                                               : dirty_range_.end.sub_one(cols);
    // An empty range would now end before its start; the maximum makes it a single cell.
    secrets_.scan(*this, dirty_range_.start, std::max(end, dirty_range_.start));
  }
  if (finished_ && dropped_rows() > 0) {
    // Rows left the top, so the stored ranges no longer line up with the rows: start over.
    if (filter_) filter_->rebuild(*this);
  } else if (filter_ && dirty_range_.start < dirty_range_.end) {
    filter_->update(*this, dirty_range_.start.row);
  }
  // Reset only after the scan and the filter have read the range. A pending wrap is not added
  // here, so the next step covers the last column again.
  const Point here = cursor_point();
  dirty_range_ = DirtyRange{here, here};
}

}  // namespace kivo::terminal::model::grid
