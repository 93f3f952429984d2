// The row buffer of a grid: a ring of rows that always holds the screen and, when flat storage is
// off, up to `max_scroll_limit` rows of history above it (more after a rewrap to fewer columns,
// which keeps every row; scrolling then holds the history at that size).
//
// Logical row k lives at inner[(zero + k) mod N]. Two orientations, fixed at creation by the
// SequentialStorage feature flag: bottom-first (the default) counts logical rows upwards from the
// bottom screen line, so grid row g (0 = oldest) is logical row len - 1 - g; top-first counts
// them from the oldest row, so grid row g is logical row g. Callers address rows by grid row or
// screen line only and cannot tell the two apart.
//
// Scrolling rotates `zero` and resets only the rows that become new, and Row::reset touches only
// their occupied prefix, so a full-screen scroll costs O(n) row resets. The reset of the one new
// row of a line feed is deferred until the row is next reached: printing into it then clears only
// the cells it does not overwrite. The buffer grows in steps of `cache_rows` (1000 in the classic
// layout, 1 with flat storage, which never keeps history here).
//
// Invariants: 1 <= lines <= len <= N; columns >= 1; every row has `columns` cells.
// check_invariants() checks them and each row's own; debug builds run it after the operations
// that move rows, except the line feed, which checks only the row it finished.
// Not thread-safe: read and changed only under the terminal model's lock.
#pragma once

#include <algorithm>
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
  bool origin_mode = false;  // of a saved cursor only: DECSC keeps DECOM with the position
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
  bool sequential() const { return sequential_; }

  // Row g counted from the oldest row of the buffer; g < len.
  Row& row(std::uint64_t g) { return live(index(g)); }
  const Row& row(std::uint64_t g) const { return live(index(g)); }
  Row& screen(std::uint64_t line) { return live(physical(screen_logical(line))); }
  const Row& screen(std::uint64_t line) const { return live(physical(screen_logical(line))); }
  // Screen line `line` for a write that overwrites its cells [from, to) at once, none of which may
  // be read first. `fresh` is set when the row was still waiting for its reset: then every other
  // cell is reset, the row has no extras and occ is `to`.
  // Inline: printing calls it once per run of text.
  Row& screen_for_overwrite(std::uint64_t line, std::size_t from, std::size_t to, bool& fresh) {
    const std::size_t slot = physical(screen_logical(line));
    fresh = slot == stale_;
    if (fresh) {
      inner_[slot].reset_except(from, to, stale_template_);
      stale_ = no_slot;
    }
    return inner_[slot];
  }

  // The cell under the cursor, clamped (with an error record) when the cursor lies outside.
  Cell& cursor_cell();
  Row& cursor_row() { return screen(std::min(cursor.point.line, lines_ - 1)); }
  std::uint64_t cursor_col_clamped() const { return std::min(cursor.point.col, columns_ - 1); }

  // Scrolls screen lines start .. end - 1 up by n; rows leaving the region's top go to history
  // (within max_scroll_limit), the new rows are reset with the cursor template.
  void scroll_up(std::uint64_t start, std::uint64_t end, std::uint64_t n) {
    if (n == 1 && start == 0 && end == lines_) [[likely]] {
      line_feed_scroll();
    } else {
      scroll_region_up(start, end, n);
    }
  }
  // Moves the rows origin .. end - 1 down by min(n, height); answers the shift.
  std::uint64_t scroll_down_relative(std::uint64_t origin, std::uint64_t end, std::uint64_t height,
                                     std::uint64_t n);
  // Drops history and resets screen and both cursors.
  void clear();
  // Drops the history rows, keeping the screen.
  void drop_history();
  // A new history limit; a lower one drops the oldest rows beyond it, as scrolling would have.
  void set_max_scroll_limit(std::uint64_t limit);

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

  // Stops the program (kivo::fatal) naming the first broken invariant, of the buffer or a row.
  void check_invariants() const;

  Cursor cursor;
  Cursor saved_cursor;
  ScreenPoint max_cursor_point;

 private:
  std::size_t physical(std::uint64_t logical) const {
    std::size_t i = zero_ + logical;
    if (i >= inner_.size()) i -= inner_.size();
    return i;
  }
  std::size_t index(std::uint64_t g) const { return physical(sequential_ ? g : len_ - 1 - g); }
  Row& live(std::size_t slot) const {
    if (slot == stale_) [[unlikely]] flush_stale();
    return inner_[slot];
  }
  // Carries out the deferred reset, if any.
  void flush_stale() const;
  std::uint64_t screen_logical(std::uint64_t line) const {
    return sequential_ ? len_ - lines_ + line : lines_ - 1 - line;
  }
  // scroll_up(0, lines, 1), the line feed at the bottom of a full-screen region.
  void line_feed_scroll();
  void scroll_region_up(std::uint64_t start, std::uint64_t end, std::uint64_t n);
  void grow_capacity(std::size_t rows);
  // Rotates inner so that logical row 0 is inner[0].
  void linearize();
  // The rows in use become inner[0 .. len), oldest first (bottom-first rows are reversed).
  void to_grid_order();
  // Inverse of to_grid_order: inner holds the rows oldest first, zero is 0.
  void from_grid_order();

  // Mutable for the deferred reset, which a read carries out first.
  mutable std::vector<Row> inner_;
  // The slot whose reset with `stale_template_` is deferred, or no_slot.
  static constexpr std::size_t no_slot = static_cast<std::size_t>(-1);
  mutable std::size_t stale_ = no_slot;
  Cell stale_template_{};
  std::size_t zero_ = 0;
  std::uint64_t len_;
  std::uint64_t cache_rows_;
  std::uint64_t columns_;
  std::uint64_t lines_;
  std::uint64_t max_scroll_limit_;
  std::uint64_t dropped_rows_ = 0;
  bool sequential_;
};

}  // namespace kivo::terminal::model::grid
