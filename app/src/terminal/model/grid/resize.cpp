// Grid resize and reflow.
//
// A grid that reflows passes its rows through flat storage: rows become text with style runs,
// the flat index is rewrapped to the new width (byte offsets never move), and the bottom rows
// come back into the row buffer. The cursor, the saved cursor and the furthest cursor point are
// carried across as content offsets, so they keep pointing at the same character. With the
// `FlatStorage` flag on the grid's own flat storage is used, and its history reflows by
// rebuilding the index alone; with it off a temporary flat storage carries the buffer's history
// and screen, and the kept history returns to the row buffer. Alternate screens never reflow.
#include <algorithm>

#include "fatal.h"
#include "features/feature_flag.h"
#include "log.h"
#include "terminal/model/grid/grid_handler.h"

namespace kivo::terminal::model::grid {

namespace flags = kivo_terminal::model::grid::flags;

namespace {
const auto& resize_log() {
  static const auto logger = kivo::log::get("kivo::terminal::model::grid::grid_handler::resize");
  return logger;
}
}  // namespace

void GridHandler::resize(GridSize size, bool reflow) {
  cell_width_px_ = saturating_pixels(size.cell_width_px);
  cell_height_px_ = saturating_pixels(size.cell_height_px);
  if (size.columns == columns() && size.lines == visible_rows()) {
    resize_log()->debug("Term::resize dimensions unchanged");
    return;
  }
  if (size.lines == 0) {
    resize_log()->debug("Ignoring resize down to zero visible lines");
    return;
  }
  // A grid never has zero columns.
  const std::uint64_t cols = std::max<std::uint64_t>(size.columns, 1);
  resize_log()->debug("New num_cols is {} and num_lines is {}", cols, size.lines);
  if (cols != tabs_.size()) {
    const std::size_t old = tabs_.size();
    tabs_.resize(cols);
    for (std::size_t i = old; i < cols; ++i) tabs_[i] = i % 8 == 0;
  }
  if (reflow) {
    resize_storage(size.lines, cols);
  } else {
    resize_rows_plain(size.lines, cols);
  }
  scroll_region_ = ScrollRegion{0, visible_rows()};
  // The reflow moved the secrets' cells: find them again, keeping what was revealed.
  if (!secrets_.empty()) scan_secrets(Point{0, 0}, Point{total_rows() - 1, columns() - 1});
  if (filter_) filter_->rebuild(*this);
}

void GridHandler::resize_storage(std::uint64_t lines, std::uint64_t columns) {
  history_rewritten();
  if (lines == 0 || columns == 0) return;
  if (is_alt_screen_) {
    resize_rows_plain(lines, columns);
  } else {
    resize_rows_reflow(lines, columns);
  }
}

void GridHandler::resize_rows_plain(std::uint64_t lines, std::uint64_t cols) {
  history_rewritten();
  const std::uint64_t old_lines = visible_rows();
  Cursor& cursor = storage_.cursor;
  if (lines < old_lines && cursor.point.line + 1 > lines) {
    const std::uint64_t n = cursor.point.line + 1 - lines;
    storage_.scroll_up(0, old_lines, n);
    cursor.point.line = lines - 1;
  }
  std::vector<Row> rows = storage_.take_rows();
  const std::uint64_t history = rows.size() - old_lines;
  if (lines < old_lines) {
    rows.resize(history + lines);
  } else {
    rows.resize(history + lines, Row(cols));
  }
  for (Row& row : rows) {
    if (row.size() > cols && (row[cols - 1].flags & flags::WIDE)) row.reset_cell(cols - 1, Cell{});
    row.resize(cols);
  }
  storage_.replace_rows(std::move(rows), lines, cols);
  for (Cursor* c : {&storage_.cursor, &storage_.saved_cursor}) {
    c->point.line = std::min(c->point.line, lines - 1);
    c->point.col = std::min(c->point.col, cols - 1);
  }
  storage_.max_cursor_point.line = std::min(storage_.max_cursor_point.line, lines - 1);
  storage_.max_cursor_point.col = std::min(storage_.max_cursor_point.col, cols - 1);
  if (cols != flat_storage_.columns()) flat_storage_.set_columns(cols);
}

GridHandler::MarkedPoint GridHandler::mark_point_for_reflow(std::uint64_t line, std::uint64_t col,
                                                           bool pending_wrap) {
  line = std::min(line, visible_rows() - 1);
  col = std::min(col, columns() - 1);
  const std::uint64_t history = history_size();
  MarkedPoint p{false, line + history, col};
  Row* row = &storage_.screen(line);
  if (pending_wrap) {
    p.after_content = true;
  } else if ((*row)[col].c == 0) {
    std::uint64_t content_end = 0;
    if (row->wraps()) {
      content_end = row->size();
    } else {
      for (std::uint64_t c = row->size(); c-- > 0;) {
        if ((*row)[c].c != 0) {
          content_end = c + 1;
          break;
        }
      }
    }
    if (col >= content_end) {
      if (col > 0) {
        p.col = col - 1;
        p.after_content = true;
      } else if (p.row > 0 && row_wraps(p.row - 1)) {
        p.row -= 1;
        p.col = columns() - 1;
        p.after_content = true;
        row = p.row >= history ? &storage_.screen(p.row - history)
              : flat_on()      ? nullptr
                               : &storage_.row(p.row);
      }
    }
  }
  if (row != nullptr) {
    row->raise_occ(p.col + 1);
    (*row)[p.col].flags |= flags::CURSOR_MARK;
  }
  return p;
}

GridHandler::RestoredPoint GridHandler::point_for_content_offset(const FlatStorage& flat,
                                                                 bool after_content,
                                                                 std::uint64_t offset,
                                                                 std::uint64_t columns) const {
  const auto found = flat.index().point_for_offset(offset);
  if (!found) kivo::fatal("content offset should be valid");
  RestoredPoint p{false, found->first, found->second};
  if (!after_content) return p;
  const bool line_end = p.row >= flat.row_count() || flat.index().entry(p.row).ends_line();
  if (p.col + 1 >= columns && line_end) {
    p.col = columns - 1;
    p.pending_wrap = true;
  } else if (p.col + 1 >= columns) {
    p.row += 1;
    p.col = 0;
  } else {
    p.col += 1;
  }
  return p;
}

void GridHandler::resize_rows_reflow(std::uint64_t lines, std::uint64_t cols) {
  const bool flat = flat_on();
  const std::uint64_t old_lines = visible_rows();
  Storage& s = storage_;

  // Positions to carry across, marked so their cells are stored.
  struct Carried {
    ScreenPoint* point;
    bool* pending;
    MarkedPoint mark;
    std::uint64_t offset = 0;
  };
  bool no_pending = false;
  Carried carried[3] = {
      {&s.cursor.point, &s.cursor.input_needs_wrap, {}},
      {&s.saved_cursor.point, &s.saved_cursor.input_needs_wrap, {}},
      {&s.max_cursor_point, &no_pending, {}},
  };
  for (Carried& c : carried) c.mark = mark_point_for_reflow(c.point->line, c.point->col, *c.pending);

  FlatStorage scratch(std::nullopt, columns());
  FlatStorage& work = flat ? flat_storage_ : scratch;
  for (Row& row : s.take_rows()) work.push_row(row);

  const auto& index = work.index();
  for (Carried& c : carried) {
    // A marked cell is always stored, except a leading wide spacer (never stored); that one
    // falls back to the end of its row's content.
    std::optional<std::uint64_t> offset = index.byte_offset(c.mark.row, c.mark.col);
    for (std::uint64_t col = c.mark.col; !offset && col-- > 0;) {
      offset = index.byte_offset(c.mark.row, col);
      if (offset) c.mark.after_content = true;
    }
    if (!offset) offset = c.mark.row < index.row_count() ? index.entry(c.mark.row).start() : index.end();
    c.offset = *offset;
  }

  work.set_columns(cols);

  RestoredPoint restored[3];
  for (int i = 0; i < 3; ++i) {
    restored[i] = point_for_content_offset(work, carried[i].mark.after_content, carried[i].offset, cols);
  }

  const std::uint64_t total = work.row_count();
  std::uint64_t visible = finished_ && lines >= total ? total : lines;
  visible = std::max<std::uint64_t>(visible, 1);
  const std::uint64_t shrink = old_lines > lines ? old_lines - lines : 0;
  const std::uint64_t cursor_row = restored[0].row;
  const std::uint64_t below = total > cursor_row + 1 ? total - cursor_row - 1 : 0;
  const std::uint64_t drop = std::min(shrink, below);
  const std::uint64_t keep = total > visible + drop ? total - visible - drop : 0;

  std::vector<Row> screen = work.split_off_rows(keep);
  screen.resize(screen.size() - std::min<std::size_t>(drop, screen.size()));
  while (screen.size() < visible) screen.emplace_back(cols);
  screen.resize(visible);

  // The history limit bounds what output adds, not what a rewrap gives: narrower rows of the
  // same kept text must not cost the oldest lines, or widening again could not bring them back.
  std::vector<Row> rows;
  if (flat) {
    rows = std::move(screen);
  } else {
    rows = work.split_off_rows(0);
    rows.insert(rows.end(), std::make_move_iterator(screen.begin()), std::make_move_iterator(screen.end()));
    if (flat_storage_.columns() != cols) flat_storage_.set_columns(cols);
  }
  for (Row& row : rows) {
    for (std::size_t c = 0; c < row.occ(); ++c) row[c].flags &= ~flags::CURSOR_MARK;
  }
  s.replace_rows(std::move(rows), visible, cols);

  for (int i = 0; i < 3; ++i) {
    const std::uint64_t row = restored[i].row > keep ? restored[i].row - keep : 0;
    carried[i].point->line = std::min(row, visible - 1);
    carried[i].point->col = std::min(restored[i].col, cols - 1);
    *carried[i].pending = carried[i].mark.after_content && restored[i].pending_wrap;
  }
}

void GridHandler::move_cursor_past_written_text() {
  Cursor& cursor = storage_.cursor;
  const std::uint64_t lines = visible_rows();
  if (lines == 0 || cursor.point.line >= lines) return;
  const std::uint64_t last = std::min(std::max(storage_.max_cursor_point.line, cursor.point.line), lines - 1);
  for (std::uint64_t line = last;; --line) {
    const Row& row = storage_.screen(line);
    const std::uint64_t end = row.text_end(std::min<std::uint64_t>(row.occ(), columns()));
    const bool cursor_row = line == cursor.point.line;
    if (end > (cursor_row ? cursor.point.col : 0)) {
      cursor.point = {line, std::min(end, columns() - 1)};
      cursor.input_needs_wrap = end == columns();
      return;
    }
    if (cursor_row) return;
  }
}

void GridHandler::mark_finished() {
  finished_ = true;
  truncate_storage();
  Row& row = storage_.cursor_row();
  const std::uint64_t col = storage_.cursor_col_clamped();
  for (std::uint64_t c = col + 1; c < row.occ(); ++c) row.reset_cell(c, Cell{});
  // The cell under the cursor itself stays (occupancy covers it), so nothing before the cursor
  // is lost when the row later moves into flat storage. Before a coloured unused tail the
  // cleared cells stay occupied: every cell past occ must have the last cell's background.
  if (row.occ() == row.size() || row[row.size() - 1].bg_bits == 0) {
    row.set_occ(std::min<std::size_t>(row.occ(), col + 1));
  }
  storage_.max_cursor_point = storage_.cursor.point;
  apply_filter();
  if (kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::MaximizeFlatStorage)) {
    resize_storage(1, columns());
  }
}

void GridHandler::truncate_storage() {
  history_rewritten();
  const auto grid_log = kivo::log::get("kivo::terminal::model::grid::grid_handler");
  Storage& s = storage_;
  const auto report_scrollback = [&] {
    grid_log->error(
        "Assertion `self.grid.history_size() == 0` failed: expected {}, found {}. should not have "
        "any rows in grid storage scrollback",
        s.history_size(), 0);
  };
  const bool flat = flat_on();
  if (flat) {
    if (s.history_size() != 0) report_scrollback();
    const std::uint64_t line = std::min(s.cursor.point.line, s.lines() - 1);
    const std::uint64_t below = s.lines() - line - 1;
    const std::uint64_t n = std::min<std::uint64_t>(below, flat_storage_.row_count());
    if (n > 0) {
      if (s.history_size() != 0) {
        grid_log->error(
            "Assertion `self.grid.total_rows() == self.grid.visible_rows()` failed: should have a full "
            "visible region if we had rows in flat storage");
      }
      s.insert_history(flat_storage_.split_off_rows(flat_storage_.row_count() - n));
      if (s.history_size() != n) {
        grid_log->error(
            "Assertion `self.grid.history_size() == num_rows_to_push` failed: expected {}, found {}. grid "
            "storage scrollback should contain the rows pulled from flat storage",
            s.history_size(), n);
      }
    }
  }
  const std::uint64_t history_before = s.history_size();
  const std::uint64_t r = history_before + std::min(s.cursor.point.line, s.lines() - 1);
  s.truncate_after(r);
  const std::uint64_t history_after = s.history_size();
  if (history_before > history_after) s.cursor.point.line += history_before - history_after;
  s.cursor.point.line = std::min(s.cursor.point.line, s.lines() - 1);
  s.saved_cursor.point.line = std::min(s.saved_cursor.point.line, s.lines() - 1);
  scroll_region_ = ScrollRegion{0, s.lines()};
  s.max_cursor_point = s.cursor.point;
  if (flat && s.history_size() != 0) report_scrollback();
  if (filter_) filter_->cut_after(cursor_absolute_row());
}

void GridHandler::truncate_columns_to_cursor() {
  history_rewritten();
  Cursor& cursor = storage_.cursor;
  if (cursor.input_needs_wrap && cursor.point.col + 1 == columns()) return;
  // A grid keeps at least one column: a cut at column 0 leaves one blank column.
  const std::uint64_t cols = std::max<std::uint64_t>(cursor.point.col, 1);
  std::vector<Row> rows = storage_.take_rows();
  for (Row& row : rows) row.resize(cols);
  const std::uint64_t lines = visible_rows();
  storage_.replace_rows(std::move(rows), lines, cols);
  tabs_.resize(cols);
  cursor.point.col = std::min(cursor.point.col, cols - 1);
  storage_.saved_cursor.point.col = std::min(storage_.saved_cursor.point.col, cols - 1);
  storage_.max_cursor_point.col = std::min(storage_.max_cursor_point.col, cols - 1);
  if (flat_storage_.columns() != cols) flat_storage_.set_columns(cols);
}

}  // namespace kivo::terminal::model::grid
