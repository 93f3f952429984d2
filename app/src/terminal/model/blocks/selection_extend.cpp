// Growing and shrinking the block selection from the keyboard: the head moves one cell or one
// row, crossing into the neighbouring shown grid at a grid's edge; the anchor stays.
#include <algorithm>

#include "terminal/model/blocks/block_list.h"
#include "terminal/model/blocks/selection.h"
#include "terminal/model/blocks/selection_grids.h"
#include "terminal/model/grid/grapheme_cursor.h"

namespace kivo::terminal::model::blocks::selection {

namespace {

// The middle of the point's line, so the stored row never sits on a boundary between items.
BlockListPoint stored(const BlockList& list, const GridPosition& point) {
  // Both ends written by this file end in .5, so extend can compare their rows with == to tell
  // whether they share a line.
  BlockListPoint p = to_block_list_point(list, point);
  p.row += 0.5;
  return p;
}

// The range's two ends by role rather than by screen order: `head` is the end the keys move,
// `tail` the one that stays.
struct Ends {
  GridPosition head;
  GridPosition tail;
};

// A reversed range has its head at the upper end, so `start` becomes the head. Rectangular ranges
// count as dragged forward: the head is the last range's last point. No result means that the
// selection covers no cells.
std::optional<Ends> ends_of(const SelectionRanges& ranges) {
  if (const auto* range = std::get_if<Range>(&ranges)) {
    return range->reversed ? Ends{range->start.point, range->end.point} : Ends{range->end.point, range->start.point};
  }
  if (const auto* rect = std::get_if<RectRanges>(&ranges)) return Ends{rect->back().last.point, rect->front().first.point};
  return std::nullopt;
}

enum class Direction : std::uint8_t { Left, Right, Up, Down };

// The head's new place; none drops the selection. `end_side` may be rewritten on the way.
std::optional<GridPosition> move_head(const BlockList& list, const GridPosition& head, Direction direction,
                                      bool inverted, Side& end_side) {
  // The selection may name a block, row or column that the list no longer has, for instance after
  // a filter cut the displayed rows. The checks come before any grid access, and extend drops the
  // selection on an empty result.
  if (head.block_index >= list.blocks().size()) return std::nullopt;
  const block::BlockGrid& grid = grid_for(list.blocks()[head.block_index], head.grid);
  const std::uint64_t columns = grid.grid().columns();
  if (head.inner.row >= total_rows(grid) || head.inner.col >= columns) return std::nullopt;

  switch (direction) {
    case Direction::Left: {
      if (head.inner == grid::Point{0, 0}) {
        // The column asked for is the last one, counted in the width of the grid being left. With
        // no grid before this one the head stays where it is, which still counts as a successful
        // move.
        return list.previous_grid_end(head.block_index, head.grid, columns - 1, inverted).value_or(head);
      }
      grid::GridPointIter step(grid.grid(), head.inner);
      step.next_back();
      // A step that leaves the iterator in a state other than Valid has no usable point, so the
      // selection is dropped.
      if (step.state() != grid::CursorState::Valid) return std::nullopt;
      return GridPosition{head.block_index, head.grid, step.point()};
    }
    case Direction::Right: {
      // The edge is the last column of the last content line, not of total_rows, so rows beyond
      // the content are not walked through on the way to the next grid.
      if (head.inner == last_point(grid)) {
        return list.next_grid_start(head.block_index, head.grid, 0, inverted).value_or(head);
      }
      grid::GridPointIter step(grid.grid(), head.inner);
      step.next();
      if (step.state() != grid::CursorState::Valid) return std::nullopt;
      return GridPosition{head.block_index, head.grid, step.point()};
    }
    case Direction::Up: {
      // The column is kept, both within the grid and when crossing into the one before.
      if (head.inner.row > 0) return GridPosition{head.block_index, head.grid, {head.inner.row - 1, head.inner.col}};
      if (auto before = list.previous_grid_end(head.block_index, head.grid, head.inner.col, inverted)) return before;
      // Already on the top row with no grid above: the head runs to the very first cell, and the
      // Left side makes the selection take that cell in. From row 0, column 7 it goes to row 0,
      // column 0.
      end_side = Side::Left;
      return GridPosition{head.block_index, head.grid, {0, 0}};
    }
    case Direction::Down: {
      const std::optional<PointBelow> below = point_below(list, head, inverted);
      if (!below) return std::nullopt;
      // The mirror of the top edge: when point_below reports the end, the Right side keeps the
      // final cell inside the selection.
      if (below->at_end) end_side = Side::Right;
      return below->point;
    }
  }
  return std::nullopt;
}

// Indexes the blocks unchecked, so the caller must have tested block_index first.
std::uint64_t last_column(const BlockList& list, const GridPosition& point) {
  return grid_for(list.blocks()[point.block_index], point.grid).grid().columns() - 1;
}

// Works on a copy, `next`, and stores it only once the move succeeded. Returns the head's new
// point; an empty result means that there was no selection, that it was dropped, or that up or
// down was pressed on a bare click.
std::optional<BlockListPoint> extend(BlockList& list, bool inverted, const SemanticSelection& words,
                                     Direction direction) {
  const SelectionRanges ranges = selection_ranges(list, inverted, words);
  std::optional<BlockListSelection>& selection = list.selection();
  if (!selection) return std::nullopt;

  const std::optional<Ends> ends = ends_of(ranges);
  if (!ends) {
    // A click without a drag: left and right select the clicked cell's neighbour side.
    if (direction == Direction::Up || direction == Direction::Down) return std::nullopt;
    const auto key = [](const SelectionEnd& e) { return std::pair{e.point.row, e.point.column}; };
    const bool start_first = key(selection->start) <= key(selection->end);
    const bool left = direction == Direction::Left;
    // Left takes the earlier of the two ends and right the later, whichever of them is `start`.
    const BlockListPoint point = (start_first == left ? selection->start : selection->end).point;
    // Both ends sit on one cell with opposite sides, so exactly that cell is selected. Left puts
    // the start on the cell's right side and the end on its left, which makes the selection
    // reversed and lets the next key move the head further left.
    selection->start = {point, left ? Side::Right : Side::Left};
    selection->end = {point, left ? Side::Left : Side::Right};
    list.send_selection_changed();
    return point;
  }

  GridPosition head = ends->head;
  BlockListSelection next = *selection;
  const bool one_row = selection->start.point.row == selection->end.point.row;
  if (head.block_index >= list.blocks().size()) {
    selection.reset();
    return std::nullopt;
  }
  const std::uint64_t columns_end = last_column(list, head);
  // A whole line selected forwards, with the head at its last column. Moving that head up would
  // turn the selection around the anchor at column 0 and lose most of the line, so the anchor has
  // to change ends first.
  const bool whole_line_up = direction == Direction::Up && one_row && selection->start.point.column == 0 &&
                             selection->end.point.column == columns_end;
  // The reverse case: anchor at the last column, head at column 0, moving down.
  const bool whole_line_down = direction == Direction::Down && one_row &&
                               selection->start.point.column == columns_end && selection->end.point.column == 0;
  if (whole_line_up || whole_line_down) {
    // The line's other end becomes the head, so the line stays selected as the head moves.
    head = ends->tail;
    if (whole_line_up) {
      next.start.point = selection->end.point;
    } else {
      next.start.point.column = 0;
    }
    // The ends have traded places, so their sides must as well, or the cells at both edges would
    // fall out. This comes before move_head, which may still overwrite the end's side.
    std::swap(next.start.side, next.end.side);
  }

  const std::optional<GridPosition> moved = move_head(list, head, direction, inverted, next.end.side);
  if (!moved) {
    selection.reset();
    return std::nullopt;
  }
  next.end.point = stored(list, *moved);
  *selection = next;
  list.send_selection_changed();
  return next.end.point;
}

}  // namespace

// Writes the computed ranges back as the stored ends, so that later moves start from what is shown
// selected. Anchor and head keep their roles, and the sides face outwards so both end cells stay
// in. Rectangular ranges become one plain range from first to last point; with no ranges nothing
// changes.
void snap_selection(BlockList& list, bool inverted, const SemanticSelection& words) {
  const SelectionRanges ranges = selection_ranges(list, inverted, words);
  std::optional<BlockListSelection>& selection = list.selection();
  if (!selection) return;
  if (const auto* range = std::get_if<Range>(&ranges)) {
    const RangeEnd& anchor = range->reversed ? range->end : range->start;
    const RangeEnd& head = range->reversed ? range->start : range->end;
    selection->start = {{anchor.list_point.row + 0.5, anchor.list_point.column}, range->reversed ? Side::Right : Side::Left};
    selection->end = {{head.list_point.row + 0.5, head.list_point.column}, range->reversed ? Side::Left : Side::Right};
  } else if (const auto* rect = std::get_if<RectRanges>(&ranges)) {
    const RangeEnd& first = rect->front().first;
    const RangeEnd& last = rect->back().last;
    selection->start = {{first.list_point.row + 0.5, first.list_point.column}, Side::Left};
    selection->end = {{last.list_point.row + 0.5, last.list_point.column}, Side::Right};
  } else {
    return;
  }
  // The stored ends already include any widening the old type caused, so the type becomes Simple.
  selection->selection_type = SelectionType::Simple;
}

std::optional<BlockListPoint> extend_selection_left(BlockList& list, bool inverted, const SemanticSelection& words) {
  return extend(list, inverted, words, Direction::Left);
}

std::optional<BlockListPoint> extend_selection_right(BlockList& list, bool inverted, const SemanticSelection& words) {
  return extend(list, inverted, words, Direction::Right);
}

std::optional<BlockListPoint> extend_selection_up(BlockList& list, bool inverted, const SemanticSelection& words) {
  return extend(list, inverted, words, Direction::Up);
}

std::optional<BlockListPoint> extend_selection_down(BlockList& list, bool inverted, const SemanticSelection& words) {
  return extend(list, inverted, words, Direction::Down);
}

}  // namespace kivo::terminal::model::blocks::selection
