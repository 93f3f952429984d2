#include "terminal/model/grid/storage.h"

#include <algorithm>

#include "features/feature_flag.h"
#include "invariants.h"
#include "log.h"

namespace kivo::terminal::model::grid {

Storage::Storage(std::uint64_t lines, std::uint64_t columns, std::uint64_t max_scroll_limit, bool flat)
    : inner_(lines, Row(columns)),
      len_(lines),
      cache_rows_(flat ? 1 : 1000),
      columns_(columns),
      lines_(lines),
      max_scroll_limit_(max_scroll_limit),
      sequential_(kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::SequentialStorage)) {}


Cell& Storage::cursor_cell() {
  if (cursor.point.line >= lines_ || cursor.point.col >= columns_) [[unlikely]] {
    kivo::log::get("kivo::terminal::model::grid::grid_storage")
        ->error("Error retrieving cursor cell, cursor point was outside the bounds of the grid: "
                "Point {{ row: {}, col: {} }}",
                cursor.point.line, cursor.point.col);
  }
  const std::uint64_t col = cursor_col_clamped();
  Row& r = cursor_row();
  r.raise_occ(col + 1);
  return r[col];
}

void Storage::flush_stale() const {
  if (stale_ == no_slot) return;
  inner_[stale_].reset(stale_template_);
  stale_ = no_slot;
}


void Storage::linearize() {
  flush_stale();  // rotating moves rows between slots
  if (zero_ == 0) return;
  std::rotate(inner_.begin(), inner_.begin() + static_cast<std::ptrdiff_t>(zero_), inner_.end());
  zero_ = 0;
}

void Storage::to_grid_order() {
  linearize();
  inner_.resize(len_);
  if (!sequential_) std::reverse(inner_.begin(), inner_.end());
}

void Storage::from_grid_order() {
  zero_ = 0;
  if (!sequential_) std::reverse(inner_.begin(), inner_.end());
}

void Storage::line_feed_scroll() {
  const std::size_t size = inner_.size();
  if (len_ < lines_ + max_scroll_limit_) {
    if (len_ + 1 > size) grow_capacity(std::max<std::uint64_t>(1, cache_rows_));
    ++len_;
    if (!sequential_) zero_ = zero_ == 0 ? inner_.size() - 1 : zero_ - 1;
  } else {
    // At the limit (or above it, after a rewrap) the oldest row becomes the new bottom line.
    if (sequential_) {
      if (++zero_ == size) zero_ = 0;
    } else {
      zero_ = zero_ == 0 ? size - 1 : zero_ - 1;
    }
    ++dropped_rows_;
  }
  const std::size_t slot = physical(screen_logical(lines_ - 1));
  Row& r = inner_[slot];
  if (r.size() != columns_) r = Row(columns_);
  // The new line is usually printed into next, which resets it more cheaply.
  if (stale_ != slot) flush_stale();
  stale_ = slot;
  stale_template_ = cursor.template_cell;
  // A check of every row per line feed would make debug builds quadratic in the history.
  if (lines_ > 1) KIVO_DEBUG_CHECK_INVARIANTS(inner_[physical(screen_logical(lines_ - 2))]);
}

void Storage::scroll_region_up(std::uint64_t start, std::uint64_t end, std::uint64_t n) {
  if (n == 0 || start >= end) return;
  const Cell& tmpl = cursor.template_cell;
  if (start > 0 && n >= end - start) {
    for (std::uint64_t i = start; i < end; ++i) screen(i).reset(tmpl);
    KIVO_DEBUG_CHECK_INVARIANTS(*this);
    return;
  }
  // Keep the fixed top lines in place: the rows leaving the region's top move into history.
  for (std::uint64_t i = start; i-- > 0;) std::swap(screen(i), screen(i + n));

  // A rewrap may leave more history than the limit; scrolling then keeps its size.
  const std::uint64_t room = lines_ + max_scroll_limit_ > len_ ? lines_ + max_scroll_limit_ - len_ : 0;
  const std::uint64_t grow = std::min(n, room);
  const std::uint64_t overflow = n - grow;
  if (grow > 0) {
    if (len_ + grow > inner_.size()) grow_capacity(std::max(grow, cache_rows_));
    len_ += grow;
  }
  // Top-first, a grown history row takes the slot after the old bottom line, so only the rows
  // that fall off the far end move the start. Bottom-first, every scroll moves it back by n: the
  // rows before the old start (free slots or the oldest rows) become the new bottom lines.
  // n <= lines <= N, so one subtraction wraps each sum (no division on the line-feed path).
  const std::size_t size = inner_.size();
  std::size_t rotation = sequential_ ? overflow : size - n;
  if (rotation >= size) rotation -= size;
  zero_ += rotation;
  if (zero_ >= size) zero_ -= size;
  if (overflow > 0 && len_ - lines_ >= max_scroll_limit_) dropped_rows_ += overflow;
  for (std::uint64_t i = lines_ - std::min(n, lines_); i < lines_; ++i) {
    const std::size_t slot = physical(screen_logical(i));
    if (slot == stale_) stale_ = no_slot;  // reset below either way
    Row& r = inner_[slot];
    if (r.size() != columns_) r = Row(columns_);
    if (n == 1) {
      // A line feed: the new line is usually printed into next, which resets it more cheaply.
      flush_stale();
      stale_ = slot;
      stale_template_ = tmpl;
    } else {
      r.reset(tmpl);
    }
  }
  // Put the fixed bottom lines back below the region.
  for (std::uint64_t j = lines_; j-- > end;) std::swap(screen(j), screen(j - n));
  KIVO_DEBUG_CHECK_INVARIANTS(*this);
}

void Storage::grow_capacity(std::size_t rows) {
  linearize();
  const std::size_t old_size = inner_.size();
  inner_.resize(old_size + rows);
  // Bottom-first takes the new slots from the last one down. Their cells are allocated in that
  // order, so scrolling walks memory upwards, the direction the hardware prefetches.
  if (sequential_) {
    for (std::size_t i = old_size; i < inner_.size(); ++i) inner_[i] = Row(columns_);
  } else {
    for (std::size_t i = inner_.size(); i-- > old_size;) inner_[i] = Row(columns_);
  }
}

std::uint64_t Storage::scroll_down_relative(std::uint64_t origin, std::uint64_t end,
                                            std::uint64_t height, std::uint64_t n) {
  const std::uint64_t shift = std::min(n, height);
  const Cell& tmpl = cursor.template_cell;
  if (origin >= end) return shift;
  if (end - origin <= shift) {
    for (std::uint64_t i = origin; i < end; ++i) screen(i).reset(tmpl);
    KIVO_DEBUG_CHECK_INVARIANTS(*this);
    return shift;
  }
  for (std::uint64_t i = end - 1; i >= origin + shift; --i) std::swap(screen(i), screen(i - shift));
  for (std::uint64_t i = origin; i < origin + shift; ++i) screen(i).reset(tmpl);
  KIVO_DEBUG_CHECK_INVARIANTS(*this);
  return shift;
}

void Storage::drop_history() {
  // Bottom-first, the screen is logical rows 0 .. lines - 1 already.
  if (sequential_) zero_ = physical(len_ - lines_);
  len_ = lines_;
  if (lines_ + cache_rows_ < inner_.size()) {
    linearize();
    inner_.resize(lines_);
    inner_.shrink_to_fit();
  }
  KIVO_DEBUG_CHECK_INVARIANTS(*this);
}

void Storage::set_max_scroll_limit(std::uint64_t limit) {
  max_scroll_limit_ = limit;
  const std::uint64_t excess = history_size() > limit ? history_size() - limit : 0;
  if (excess == 0) return;
  const std::uint64_t lines = lines_;
  const std::uint64_t columns = columns_;
  std::vector<Row> rows = take_rows();
  rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(excess));
  replace_rows(std::move(rows), lines, columns);
  dropped_rows_ += excess;
}

void Storage::clear() {
  drop_history();
  cursor = Cursor{};
  saved_cursor = Cursor{};
  max_cursor_point = {};
  for (std::uint64_t i = 0; i < lines_; ++i) screen(i).reset(cursor.template_cell);
  KIVO_DEBUG_CHECK_INVARIANTS(*this);
}

std::vector<Row> Storage::take_rows() {
  to_grid_order();
  std::vector<Row> rows = std::move(inner_);
  inner_.clear();
  len_ = 0;
  return rows;
}

void Storage::replace_rows(std::vector<Row> rows, std::uint64_t lines, std::uint64_t columns) {
  inner_ = std::move(rows);
  stale_ = no_slot;
  from_grid_order();
  len_ = inner_.size();
  lines_ = lines;
  columns_ = columns;
  KIVO_DEBUG_CHECK_INVARIANTS(*this);
}

void Storage::truncate_after(std::uint64_t last) {
  to_grid_order();
  inner_.resize(std::min<std::uint64_t>(len_, last + 1));
  inner_.shrink_to_fit();
  from_grid_order();
  len_ = inner_.size();
  lines_ = std::min(lines_, len_);
  KIVO_DEBUG_CHECK_INVARIANTS(*this);
}

void Storage::insert_history(std::vector<Row> rows) {
  to_grid_order();
  const auto at = inner_.begin() + static_cast<std::ptrdiff_t>(len_ - lines_);
  inner_.insert(at, std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  from_grid_order();
  len_ = inner_.size();
  KIVO_DEBUG_CHECK_INVARIANTS(*this);
}

void Storage::check_invariants() const {
  using kivo::check_invariant;
  check_invariant(lines_ >= 1 && lines_ <= len_ && len_ <= inner_.size(),
                  "storage: 1 <= lines ({}) <= len ({}) <= capacity ({})", lines_, len_, inner_.size());
  check_invariant(columns_ >= 1, "storage: at least one column");
  check_invariant(zero_ < inner_.size(), "storage: the start slot {} lies within the {} slots", zero_, inner_.size());
  check_invariant(stale_ == no_slot || stale_ < inner_.size(), "storage: the row awaiting its reset is a slot ({})",
                  stale_);
  for (std::uint64_t g = 0; g < len_; ++g) {
    const Row& r = inner_[index(g)];
    check_invariant(r.size() == columns_, "storage: row {} has {} cells, one per column ({})", g, r.size(), columns_);
    r.check_invariants();
  }
}

std::uint64_t Storage::estimated_bytes() const {
  return inner_.capacity() * (inner_.front().size() * 24 + 32);
}

}  // namespace kivo::terminal::model::grid
