// The row buffer of a grid: a ring of rows that always holds the screen and, when flat storage is
// off, up to `max_scroll_limit` rows of history above it.
//
// Logical row k (0 = oldest history row, len - 1 = bottom screen line) lives at
// inner[(zero + k) mod N]. Scrolling rotates `zero` and resets only the rows that become new, and
// Row::reset touches only their occupied prefix, so a full-screen scroll costs O(n) row resets.
// The buffer grows in steps of `cache_rows` (1000 in the classic layout, 1 with flat storage,
// which never keeps history here).
//
// Invariants: 1 <= lines <= len <= N; columns >= 1; every row has `columns` cells.
// Not thread-safe: read and changed only under the terminal model's lock.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/grid/row.h"
#include "model/indexing.h"

namespace kivo::terminal::model::grid {

using kivo_terminal::model::Point;
using kivo_terminal::model::grid::Cell;
using kivo_terminal::model::grid::Row;

struct ScreenPoint {
  std::uint64_t line = 0;
  std::uint64_t col = 0;
  friend constexpr auto operator<=>(const ScreenPoint&, const ScreenPoint&) = default;
};

struct Cursor {
  Cell template_cell{};
  ScreenPoint point{};
  std::array<std::uint8_t, 4> charsets{};
  bool input_needs_wrap = false;
};

class Storage {
 public:
  Storage(std::uint64_t lines, std::uint64_t columns, std::uint64_t max_scroll_limit, bool flat);

  std::uint64_t lines() const { return lines_; }
  std::uint64_t columns() const { return columns_; }
  std::uint64_t len() const { return len_; }
  std::uint64_t history_size() const { return len_ - lines_; }
  std::uint64_t max_scroll_limit() const { return max_scroll_limit_; }
  std::uint64_t dropped_rows() const { return dropped_rows_; }
  std::uint64_t capacity() const { return inner_.size(); }

  // Row g counted from the oldest row of the buffer; g < len.
  Row& row(std::uint64_t g) { return inner_[index(g)]; }
  const Row& row(std::uint64_t g) const { return inner_[index(g)]; }
  Row& screen(std::uint64_t line) { return row(len_ - lines_ + line); }
  const Row& screen(std::uint64_t line) const { return row(len_ - lines_ + line); }

  // The cell under the cursor, clamped (with an error record) when the cursor lies outside.
  Cell& cursor_cell();
  Row& cursor_row();
  std::uint64_t cursor_col_clamped() const;

  // Scrolls screen lines start .. end - 1 up by n; rows leaving the region's top go to history
  // (within max_scroll_limit), the new rows are reset with the cursor template.
  void scroll_up(std::uint64_t start, std::uint64_t end, std::uint64_t n);
  // Moves the rows origin .. end - 1 down by min(n, height); answers the shift.
  std::uint64_t scroll_down_relative(std::uint64_t origin, std::uint64_t end, std::uint64_t height,
                                     std::uint64_t n);
  // Drops history and resets screen and both cursors.
  void clear();
  // Drops the history rows, keeping the screen.
  void drop_history();

  // Replaces all rows: `rows` oldest first, the last `lines` of them the screen.
  void replace_rows(std::vector<Row> rows, std::uint64_t lines, std::uint64_t columns);
  // Takes every row out, oldest first.
  std::vector<Row> take_rows();
  // Keeps rows 0 ..= last (the screen shrinks to end there) and releases spare capacity.
  void truncate_after(std::uint64_t last);
  // Inserts rows as history directly above the screen.
  void insert_history(std::vector<Row> rows);
  void set_lines(std::uint64_t lines) { lines_ = lines; }
  void set_columns(std::uint64_t columns) { columns_ = columns; }

  std::uint64_t estimated_bytes() const;

  Cursor cursor;
  Cursor saved_cursor;
  ScreenPoint max_cursor_point;

 private:
  std::size_t index(std::uint64_t g) const {
    std::size_t i = zero_ + g;
    if (i >= inner_.size()) i -= inner_.size();
    return i;
  }
  void linearize();

  std::vector<Row> inner_;
  std::size_t zero_ = 0;
  std::uint64_t len_;
  std::uint64_t cache_rows_;
  std::uint64_t columns_;
  std::uint64_t lines_;
  std::uint64_t max_scroll_limit_;
  std::uint64_t dropped_rows_ = 0;
};

}  // namespace kivo::terminal::model::grid
