// Walking grid cells one grapheme at a time.
//
// `GraphemeCursor` loads a row only when it enters it (a flat-storage row is materialised once),
// skips the spacer halves of wide characters and stops at the bound it was made with. Stepping
// out of bounds keeps the position, so stepping back in returns to the same cell.
// `GridPointIter` is the light form for selection points: it never loads rows.
#pragma once

#include <cstdint>
#include <string>

#include "model/grid/row.h"
#include "model/indexing.h"
#include "terminal/model/grid/grid_rows.h"

namespace kivo::terminal::model::grid {

using kivo_terminal::model::Point;
using kivo_terminal::model::grid::Cell;

class GridHandler;

// The Unicode White_Space property.
bool is_white_space(char32_t c);

enum class CursorBoundary : std::uint8_t { Row, LogicalLine, Grid };
enum class CursorState : std::uint8_t { Valid, BeforeStart, AfterEnd, Invalid };

class GraphemeCursor {
 public:
  GraphemeCursor(const GridRows& grid, Point point, CursorBoundary boundary);

  void move_forward();
  void move_backward();

  CursorState state() const { return state_; }
  bool valid() const { return state_ == CursorState::Valid; }
  Point point() const { return {row_, col_}; }
  // The current cell; only in state Valid (stops the program otherwise).
  const Cell& cell() const;
  // The cell's base character (0 for an empty cell).
  char32_t base_char() const { return cell().c; }
  // The cell's grapheme as UTF-8, a space for an empty cell.
  void append_grapheme(std::string& out) const;

 private:
  void step(bool forward);
  bool step_once(bool forward);
  void load();
  bool on_spacer() const;

  RowRef loaded_;
  const GridRows* grid_;
  std::uint64_t row_;
  std::uint64_t col_;
  std::uint64_t loaded_row_ = 0;
  CursorBoundary boundary_;
  CursorState state_ = CursorState::Valid;
};

// Steps a selection point cell by cell; forward steps reach a wide character at its second
// cell, backward steps at its first.
class GridPointIter {
 public:
  GridPointIter(const GridHandler& grid, Point point);

  void next();
  void next_back();

  CursorState state() const { return state_; }
  Point point() const { return {row_, col_}; }

 private:
  bool inside() const;
  bool lands_on_wide() const;

  const GridHandler* grid_;
  std::uint64_t row_;
  std::uint64_t col_;
  CursorState state_;
};

}  // namespace kivo::terminal::model::grid
