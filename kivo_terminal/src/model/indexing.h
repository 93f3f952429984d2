// Positions in a grid.
//
// A `Point` counts rows from the oldest stored row of a grid (scrollback first, then the screen)
// and columns from the left edge. A `VisibleRow` counts screen lines from the top. Both are plain
// values; callers check results against the grid's size.
#pragma once

#include <compare>
#include <cstdint>

namespace kivo_terminal::model {

struct Point {
  std::uint64_t row = 0;
  std::uint64_t col = 0;

  friend constexpr auto operator<=>(const Point&, const Point&) = default;

  // One column forward, into the next row after the last column. Needs columns >= 1.
  constexpr Point add_one(std::uint64_t columns) const {
    return Point{row + (col + 1) / columns, (col + 1) % columns};
  }

  // One column back, into the previous row's last column; the origin is the floor.
  constexpr Point sub_one(std::uint64_t columns) const {
    if (col > 0) return Point{row, col - 1};
    if (row > 0) return Point{row - 1, columns - 1};
    return Point{0, 0};
  }
};

struct VisibleRow {
  std::uint64_t value = 0;
  friend constexpr auto operator<=>(const VisibleRow&, const VisibleRow&) = default;
};

}  // namespace kivo_terminal::model
