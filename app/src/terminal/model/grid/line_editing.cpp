// The grid's erase and line-edit operations, the test pattern, cursor save/restore and SGR.
#include <algorithm>

#include "terminal/model/grid/grid_handler.h"
#include "terminal/model/grid/grid_log.h"

namespace kivo::terminal::model::grid {

namespace flags = kivo_terminal::model::grid::flags;
using K = ansi::Attr::Kind;

namespace {
const char* name(ansi::LineClearMode mode) {
  switch (mode) {
    case ansi::LineClearMode::Right: return "Right";
    case ansi::LineClearMode::Left: return "Left";
    case ansi::LineClearMode::All: return "All";
  }
  return "?";
}
const char* name(ansi::ClearMode mode) {
  switch (mode) {
    case ansi::ClearMode::Below: return "Below";
    case ansi::ClearMode::Above: return "Above";
    case ansi::ClearMode::All: return "All";
    case ansi::ClearMode::Saved: return "Saved";
  }
  return "?";
}
// Blanks both halves of a wide character that the boundary before column `col` cuts in two: an
// edit that moves or erases one half must not leave the other standing alone.
void blank_wide_cut_at(Row& row, std::uint64_t col, const Cell& tmpl) {
  // A spacer at `col` means the character starts at `col - 1`. With a wide character in columns 4
  // and 5, a boundary at 5 blanks both and one at 4 touches nothing. A boundary at the row's end
  // cuts nothing, hence the size check.
  if (col > 0 && col < row.size() && (row[col].flags & flags::WIDE_SPACER)) row.reset_range(col - 1, col + 1, tmpl);
}
}  // namespace

// Cells after the erased stretch stay where they are, unlike in `delete_chars`. In 80 columns, 5
// characters from column 78 are capped to columns 78 and 79.
void GridHandler::erase_chars(std::size_t n) {
  const std::uint64_t col = storage_.cursor_col_clamped();
  grid_trace("Erasing chars: count={}, col={}", n, col);
  const std::uint64_t end = std::min<std::uint64_t>(col + n, columns());
  Row& row = storage_.cursor_row();
  // Both cuts are handled before the reset. Once the cell at `col` is reset, its spacer flag no
  // longer shows that a left half stands before it.
  blank_wide_cut_at(row, col, storage_.cursor.template_cell);
  blank_wide_cut_at(row, end, storage_.cursor.template_cell);
  row.reset_range(col, end, storage_.cursor.template_cell);
}

void GridHandler::delete_chars(std::size_t n) {
  const std::uint64_t cols = columns();
  const std::uint64_t col = storage_.cursor_col_clamped();
  // The cap keeps the shift inside the row: with 10 columns, the cursor in column 7 and n 5, only
  // 3 cells are deleted, and columns 7 to 9 are then refilled from the template cell.
  const std::uint64_t count = std::min<std::uint64_t>(n, cols - col);
  Row& row = storage_.cursor_row();
  blank_wide_cut_at(row, col, storage_.cursor.template_cell);
  blank_wide_cut_at(row, col + count, storage_.cursor.template_cell);
  row.shift_left(col, count);
  row.set_occ(row.size());
  row.reset_range(cols - count, cols, storage_.cursor.template_cell);
}

void GridHandler::insert_blank(std::size_t n) {
  const std::uint64_t cols = columns();
  const std::uint64_t col = storage_.cursor_col_clamped();
  const std::uint64_t count = std::min<std::uint64_t>(n, cols - col);
  Row& row = storage_.cursor_row();
  blank_wide_cut_at(row, col, storage_.cursor.template_cell);
  // The last `count` cells are pushed off the right edge. In 80 columns with 2 blanks inserted, a
  // wide character in columns 77 and 78 would lose its right half, so it is blanked before the
  // shift.
  blank_wide_cut_at(row, cols - count, storage_.cursor.template_cell);
  row.shift_right(col, count);
  row.set_occ(row.size());
  row.reset_range(col, col + count, storage_.cursor.template_cell);
}

void GridHandler::clear_line(ansi::LineClearMode mode) {
  grid_trace("Clearing line: {}", name(mode));
  Row& row = storage_.cursor_row();
  const Cell& tmpl = storage_.cursor.template_cell;
  const std::uint64_t col = storage_.cursor_col_clamped();
  switch (mode) {
    case ansi::LineClearMode::Right:
      row.reset_range(col, row.size(), tmpl);
      break;
    case ansi::LineClearMode::Left:
      // The cursor's own cell is erased too, as it is in the `Right` mode, hence the `col + 1` for
      // an exclusive end.
      row.reset_range(0, col + 1, tmpl);
      break;
    case ansi::LineClearMode::All:
      row.blank_all(tmpl);
      break;
  }
  // Inline images anchored in the cleared cells go with them.
  if (!image_map_.empty()) {
    // Images are looked up by absolute points, not screen lines, and the end points here are
    // inclusive, so the ranges differ by one from the cell ranges above.
    const std::uint64_t r = cursor_absolute_row();
    const std::uint64_t last = columns() - 1;
    switch (mode) {
      case ansi::LineClearMode::Right: evict_inline_images_between(Point{r, std::min(col, last)}, Point{r, last}); break;
      case ansi::LineClearMode::Left: evict_inline_images_between(Point{r, 0}, Point{r, std::min(col, last)}); break;
      case ansi::LineClearMode::All: evict_inline_images_between(Point{r, 0}, Point{r, last}); break;
    }
  }
}

// The cursor and the history are left alone, and the blanks take the cursor's template cell rather
// than a default one.
void GridHandler::blank_screen() {
  for (std::uint64_t i = 0; i < visible_rows(); ++i) storage_.screen(i).blank_all(storage_.cursor.template_cell);
}

void GridHandler::clear_screen(ansi::ClearMode mode) {
  grid_trace("Clearing screen: {}", name(mode));
  const Cell& tmpl = storage_.cursor.template_cell;
  const ScreenPoint cursor = storage_.cursor.point;
  // At least one visible row is required, or the subtraction would wrap.
  const std::uint64_t line = std::min(cursor.line, visible_rows() - 1);
  const std::uint64_t col = storage_.cursor_col_clamped();
  switch (mode) {
    case ansi::ClearMode::Below: {
      Row& row = storage_.cursor_row();
      row.reset_range(col, row.size(), tmpl);
      for (std::uint64_t i = line + 1; i < visible_rows(); ++i) storage_.screen(i).blank_all(tmpl);
      break;
    }
    case ansi::ClearMode::Above: {
      // The screen above the cursor is blanked in place. Scrollback is a separate store, so it
      // stays: erasing the visible screen must not destroy history the user can scroll to.
      for (std::uint64_t i = 0; i < line; ++i) storage_.screen(i).blank_all(tmpl);
      Row& row = storage_.cursor_row();
      row.reset_range(0, std::min<std::uint64_t>(col + 1, columns()), tmpl);
      break;
    }
    case ansi::ClearMode::All:
      // The alternate screen is blanked in place, while the main screen is scrolled up by its full
      // height. The range runs from 0 to `visible_rows()`, so a narrower scroll region does not
      // limit it.
      if (is_alt_screen_) {
        blank_screen();
      } else {
        scroll_up_relative(0, visible_rows(), visible_rows());
      }
      break;
    case ansi::ClearMode::Saved:
      // History can lie in flat storage or in the row buffer, so both are emptied. The visible
      // screen stays as it is.
      if (history_size() > 0) {
        history_rewritten();
        flat_storage_.truncate(0);
        storage_.drop_history();
      }
      break;
  }
}

// The row holding the cursor survives and becomes the top line; all else, history included, goes.
// The cursor keeps its column.
void GridHandler::reset_and_clear() {
  grid_trace("Clearing screen: ResetAndClear");
  history_rewritten();
  flat_storage_.truncate(0);
  storage_.drop_history();
  Cursor& cursor = storage_.cursor;
  const std::uint64_t line = std::min(cursor.point.line, visible_rows() - 1);
  if (line != 0) std::swap(storage_.screen(0), storage_.screen(line));
  cursor.point.line = 0;
  for (std::uint64_t i = 1; i < visible_rows(); ++i) storage_.screen(i).blank_all(Cell{});
  secrets_.clear(true);
  if (filter_) filter_->displayed = DisplayedOutput();
  // Read only after the history is dropped and the cursor moved, as both change the absolute row.
  // The dirty range then spans just the kept row, and `apply_filter` runs with its map already
  // emptied.
  const std::uint64_t row = cursor_absolute_row();
  dirty_range_ = DirtyRange{Point{row, 0}, Point{row + 1, 0}};
  apply_filter();
}

// Unlike `reset_and_clear`, this keeps no row, and it also puts the charset, cursor blinking,
// scroll region and tab stops back to their defaults.
void GridHandler::clear_for_prompt() {
  history_rewritten();
  flat_storage_.truncate(0);
  storage_.clear();
  // Rescan on the next post-output step: the prompt that follows may hold secrets again.
  secrets_.clear(false);
  if (filter_) filter_->displayed = DisplayedOutput();
  active_charset_ = 0;
  cursor_style_.blinking = false;
  scroll_region_ = ScrollRegion{0, visible_rows()};
  // Stops fall on columns 0, 8, 16 and so on. The number of stops is left unchanged.
  for (std::size_t i = 0; i < tabs_.size(); ++i) tabs_[i] = i % 8 == 0;
  dirty_range_ = DirtyRange{};
  if (events_) events_(CursorBlinkingEvent{cursor_style_.blinking});
}

void GridHandler::decaln() {
  grid_trace("Decalnning");
  for (std::uint64_t i = 0; i < visible_rows(); ++i) {
    Row& row = storage_.screen(i);
    // Blanking first removes colours and wide-character flags, so each E stands in a plain cell of
    // its own.
    row.blank_all(Cell{});
    for (std::uint64_t c = 0; c < row.size(); ++c) row[c].c = U'E';
  }
}

void GridHandler::delete_lines(std::size_t n) {
  const std::uint64_t line = storage_.cursor.point.line;
  const std::uint64_t count = std::min<std::uint64_t>(n, visible_rows() - std::min(line, visible_rows()));
  grid_trace("Deleting {} lines", count);
  // Outside the scroll region nothing happens, and the cursor keeps its column as well.
  if (count == 0 || line < scroll_region_.start || line >= scroll_region_.end) return;
  grid_trace("Scrolling up relative: origin={}, lines={}", line, count);
  scroll_up_relative(line, scroll_region_.end,
                     std::min<std::uint64_t>(count, scroll_region_.end - line));
  carriage_return();  // ECMA-48 and the DEC terminals: DL ends on the line's first column
}

void GridHandler::insert_blank_lines(std::size_t n) {
  grid_trace("Inserting blank {} lines", n);
  const std::uint64_t line = storage_.cursor.point.line;
  if (line < scroll_region_.start || line >= scroll_region_.end) return;
  grid_trace("Scrolling down relative: origin={}, lines={}", line, n);
  // The cursor's line is the origin, so rows of the region above it stay put while those from it
  // down move towards the region's end.
  storage_.scroll_down_relative(line, scroll_region_.end, scroll_region_.end - scroll_region_.start, n);
  carriage_return();  // as DL
}

void GridHandler::save_cursor_position() {
  grid_trace("Saving cursor position");
  storage_.saved_cursor = storage_.cursor;
  // Origin mode lives in `mode_`, so it is stored beside the cursor. This must follow the copy
  // above, which overwrites the whole saved cursor, this field included.
  storage_.saved_cursor.origin_mode = mode_ & term_mode::ORIGIN;
}

void GridHandler::restore_cursor_position() {
  grid_trace("Restoring cursor position");
  // These two calls need the position being left, so they run before the assignment replaces it;
  // the last call tracks the restored one.
  remember_furthest();
  track_cursor();
  // Not clamped: resize keeps the saved cursor inside the grid.
  storage_.cursor = storage_.saved_cursor;
  // The bit is written both ways, so an origin mode switched on after the save is switched off
  // again.
  if (storage_.saved_cursor.origin_mode) {
    mode_ |= term_mode::ORIGIN;
  } else {
    mode_ &= ~term_mode::ORIGIN;
  }
  track_cursor();
}

namespace {

// One SGR attribute applied to the template cell that later printing copies.
[[gnu::always_inline]] inline void apply_attribute(Cell& t, const ansi::Attr& attr) {
  auto set = [&](std::uint16_t f) { t.flags |= f; };
  auto clear = [&](std::uint16_t f) { t.flags &= ~f; };
  switch (attr.kind) {
    // The whole template is replaced, so colours go along with the flags.
    case K::Reset: t = Cell{}; break;
    case K::Bold: set(flags::BOLD); break;
    case K::Dim: set(flags::DIM); break;
    case K::Italic: set(flags::ITALIC); break;
    // Single and double underline exclude each other: whichever comes last wins, and
    // `CancelUnderline` ends both.
    case K::Underline: clear(flags::DOUBLE_UNDERLINE); set(flags::UNDERLINE); break;
    case K::DoubleUnderline: clear(flags::UNDERLINE); set(flags::DOUBLE_UNDERLINE); break;
    case K::Reverse: set(flags::REVERSE); break;
    case K::Hidden: set(flags::HIDDEN); break;
    case K::Strike: set(flags::STRIKE); break;
    case K::CancelBold: clear(flags::BOLD); break;
    case K::CancelBoldDim: clear(flags::BOLD | flags::DIM); break;
    case K::CancelItalic: clear(flags::ITALIC); break;
    case K::CancelUnderline: clear(flags::UNDERLINE | flags::DOUBLE_UNDERLINE); break;
    case K::CancelReverse: clear(flags::REVERSE); break;
    case K::CancelHidden: clear(flags::HIDDEN); break;
    case K::CancelStrike: clear(flags::STRIKE); break;
    case K::Foreground: t.set_fg(attr.color); break;
    case K::Background: t.set_bg(attr.color); break;
    // Blinking has no effect on the template cell; the request is only logged.
    case K::BlinkSlow: case K::BlinkFast: case K::CancelBlink:
      grid_log()->debug("Term got unhandled attr: {}", kivo_terminal::model::ansi::name(attr.kind));
      break;
  }
}

}  // namespace

void GridHandler::terminal_attribute(const ansi::Attr& attr) {
  if (grid_tracing()) [[unlikely]] grid_log()->trace("Setting attribute: {}", kivo_terminal::model::ansi::name(attr.kind));
  apply_attribute(storage_.cursor.template_cell, attr);
}

void GridHandler::terminal_attributes(std::span<const ansi::Attr> attrs) {
  Cell& t = storage_.cursor.template_cell;
  const bool tracing = grid_tracing();
  // Order counts, as each attribute acts on the result of those before it: Bold then Reset leaves
  // a plain cell, Reset then Bold a bold one. An empty span changes nothing.
  for (const ansi::Attr& attr : attrs) {
    if (tracing) [[unlikely]] grid_log()->trace("Setting attribute: {}", kivo_terminal::model::ansi::name(attr.kind));
    apply_attribute(t, attr);
  }
}

}  // namespace kivo::terminal::model::grid
