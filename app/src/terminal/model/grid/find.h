// Regular-expression search over a grid, one logical line at a time.
//
// Each logical line is read as UTF-8 (logical_line.h) and searched with RE2, so a match never
// spans two logical lines and the search is linear in the text. Matches come back as inclusive
// cell ranges, in reading order (reversed for a backward search).
#pragma once

#include <vector>

#include <re2/re2.h>

#include "model/indexing.h"

namespace kivo::terminal::model::grid {

using kivo_terminal::model::Point;
class GridRows;

struct GridMatch {
  Point start;  // first cell
  Point end;    // last cell
  friend bool operator==(const GridMatch&, const GridMatch&) = default;
};

enum class Direction { Forward, Backward };

// The non-overlapping matches of `pattern` that lie within start ..= end.
std::vector<GridMatch> find_in_grid(const GridRows& grid, const re2::RE2& pattern, Point start,
                                    Point end, Direction direction = Direction::Forward);

}  // namespace kivo::terminal::model::grid
