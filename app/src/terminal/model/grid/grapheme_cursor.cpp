/*
 * Steps through a grid's cells in two ways. GraphemeCursor reads cells from the row it has loaded,
 * and its moves go through step, which repeats step_once until it is off spacer cells.
 * GridPointIter asks the grid for cell types instead and normally passes both halves of a wide
 * character in one move. In both, running off an end changes only the state, and the opposite move
 * then restores Valid without moving.
 */
#include "terminal/model/grid/grapheme_cursor.h"

#include "fatal.h"
#include "terminal/model/grid/grid_handler.h"

namespace kivo::terminal::model::grid {

GraphemeCursor::GraphemeCursor(const GridRows& grid, Point point, CursorBoundary boundary)
    : grid_(&grid), row_(point.row), col_(point.col), boundary_(boundary) {
  load();
  if (!loaded_ || col_ >= loaded_->size()) {
    // Dropping the row makes a later cell() stop the program; no move leaves Invalid.
    loaded_ = RowRef();
    state_ = CursorState::Invalid;
    return;
  }
  const CellType type = (*loaded_)[col_].cell_type();
  // `type` is read before either move, so at most one of them runs. A wide character's second half
  // goes back to its first; a leading spacer goes forward, as far as the boundary allows.
  if (type == CellType::WideSpacer) move_backward();
  if (type == CellType::LeadingWideSpacer) move_forward();
}

void GraphemeCursor::load() {
  loaded_ = grid_->row(row_);
  loaded_row_ = row_;
}

const Cell& GraphemeCursor::cell() const {
  if (!loaded_) kivo::fatal("row should be valid");
  if (col_ >= loaded_->size()) kivo::fatal("col should be valid");
  return (*loaded_)[col_];
}

void GraphemeCursor::append_grapheme(std::string& out) const {
  const Cell& c = cell();
  if (c.c == 0) {
    out += ' ';
  } else {
    loaded_->append_text(col_, out);
  }
}

bool GraphemeCursor::on_spacer() const {
  if (!loaded_ || col_ >= loaded_->size()) return false;
  const CellType type = (*loaded_)[col_].cell_type();
  return type == CellType::WideSpacer || type == CellType::LeadingWideSpacer;
}

void GraphemeCursor::move_forward() { step(true); }
void GraphemeCursor::move_backward() { step(false); }

void GraphemeCursor::step(bool forward) {
  if (state_ == CursorState::Invalid) return;
  // Coming back in takes a step of its own: AfterEnd on column 79 turns Valid on 79, and only the
  // next backward step leaves it.
  if (state_ == (forward ? CursorState::BeforeStart : CursorState::AfterEnd)) {
    state_ = CursorState::Valid;
    return;
  }
  if (state_ != CursorState::Valid) return;
  const std::uint64_t row = row_;
  const std::uint64_t col = col_;
  bool moved = step_once(forward);
  while (moved && on_spacer()) moved = step_once(forward);
  if (!moved) {
    // Out of bounds: stay on the cell the step started from, so stepping back returns to it.
    state_ = forward ? CursorState::AfterEnd : CursorState::BeforeStart;
    row_ = row;
    col_ = col;
    // The attempt may have crossed onto a spacer in another row before failing, leaving that row
    // loaded.
    if (loaded_row_ != row_) load();
  }
}

bool GraphemeCursor::step_once(bool forward) {
  const std::uint64_t columns = grid_->columns();
  const std::uint64_t total = grid_->total_rows();
  if (row_ >= total || col_ >= columns) return false;
  if (forward) {
    if (col_ + 1 < columns) {
      ++col_;
      return true;
    }
    const bool last_row = row_ + 1 >= total;
    const bool crosses = boundary_ == CursorBoundary::Grid ||
                         (boundary_ == CursorBoundary::LogicalLine && grid_->row_wraps(row_));
    if (last_row || !crosses) return false;
    ++row_;
    col_ = 0;
  } else {
    if (col_ > 0) {
      --col_;
      return true;
    }
    // The wrap flag belongs to the upper of the two rows, so going back asks about row_ - 1; row_
    // > 0 is tested first to keep that index from wrapping.
    const bool crosses = boundary_ == CursorBoundary::Grid ||
                         (boundary_ == CursorBoundary::LogicalLine && row_ > 0 && grid_->row_wraps(row_ - 1));
    if (row_ == 0 || !crosses) return false;
    --row_;
    col_ = columns - 1;
  }
  load();
  return true;
}

GridPointIter::GridPointIter(const GridHandler& grid, Point point)
    : grid_(&grid), row_(point.row), col_(point.col) {
  state_ = inside() ? CursorState::Valid : CursorState::Invalid;
}

bool GridPointIter::inside() const { return row_ < grid_->total_rows() && col_ < grid_->columns(); }

bool GridPointIter::lands_on_wide() const {
  const auto type = grid_->cell_type(row_, col_);
  return type && (*type == CellType::Wide || *type == CellType::WideSpacer);
}

void GridPointIter::next() {
  if (state_ == CursorState::BeforeStart) {
    state_ = CursorState::Valid;
    return;
  }
  if (state_ != CursorState::Valid) return;
  const std::uint64_t columns = grid_->columns();
  auto last_cell = [&] { return row_ + 1 >= grid_->total_rows() && col_ + 1 >= columns; };
  if (!inside() || last_cell()) {
    state_ = CursorState::AfterEnd;
    return;
  }
  auto advance = [&] {
    if (col_ + 1 < columns) {
      ++col_;
    } else {
      ++row_;
      col_ = 0;
    }
  };
  advance();
  // With a wide character in columns 3 and 4, a step from 2 lands on 3 and goes on to 4. The last
  // cell is checked again because a second advance from it would leave the grid.
  if (lands_on_wide() && !last_cell()) advance();
}

void GridPointIter::next_back() {
  if (state_ == CursorState::AfterEnd) {
    state_ = CursorState::Valid;
    return;
  }
  if (state_ != CursorState::Valid) return;
  if (!inside() || (row_ == 0 && col_ == 0)) {
    state_ = CursorState::BeforeStart;
    return;
  }
  auto retreat = [&] {
    if (col_ > 0) {
      --col_;
    } else {
      --row_;
      col_ = grid_->columns() - 1;
    }
  };
  retreat();
  // From column 5 the first retreat lands on 4 and the second on 3. At row 0, column 0 a second
  // one would wrap row_ below zero.
  if (lands_on_wide() && !(row_ == 0 && col_ == 0)) retreat();
}

}  // namespace kivo::terminal::model::grid
