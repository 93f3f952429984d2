// Positions in a grid.
//
// A `Point` counts rows from the oldest stored row of a grid (scrollback first, then the screen)
// and columns from the left edge. A `VisibleRow` counts screen lines from the top, a `Column` counts
// columns from the left edge; they are built explicitly and never convert into each other, so a
// line and a column cannot be swapped unnoticed. All are plain values; callers check results
// against the grid's size.
#pragma once

#include <compare>
#include <cstdint>
#include <type_traits>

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

// A zero-based index of one kind, as cheap as the integer it wraps (trivially copyable, passed
// in a register).
template <class Kind>
struct Index {
  std::uint64_t value = 0;

  constexpr Index() = default;
  constexpr explicit Index(std::uint64_t v) : value(v) {}

  friend constexpr auto operator<=>(const Index&, const Index&) = default;
};

using VisibleRow = Index<struct VisibleRowKind>;
using Column = Index<struct ColumnKind>;
static_assert(std::is_trivially_copyable_v<VisibleRow> && sizeof(VisibleRow) == sizeof(std::uint64_t));
static_assert(!std::is_convertible_v<std::uint64_t, VisibleRow> && !std::is_convertible_v<Column, VisibleRow>);

}  // namespace kivo_terminal::model
