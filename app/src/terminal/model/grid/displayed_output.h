// Which rows of a grid an output filter shows, and the map between absolute rows (the grid's own
// row numbers) and displayed rows (positions in the packed, filtered view).
//
// The shown rows are kept as ascending, disjoint ranges with the displayed row of each range's
// first row beside it: a translation is a binary search over the ranges rather than a per-row
// table, so a filter over a long scrollback costs memory per range, not per shown row.
// Columns are never translated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/indexing.h"

namespace kivo::terminal::model::grid {

using kivo_terminal::model::Point;

// Why rows are shown: the cursor's logical line of an unfinished grid, a line the filter
// selects, or a context line around one.
enum class DisplayedRangeKind : std::uint8_t { Cursor = 0, Match = 1, Context = 2 };

struct DisplayedRange {
  std::uint64_t start = 0;  // absolute rows, inclusive
  std::uint64_t end = 0;
  DisplayedRangeKind kind = DisplayedRangeKind::Match;
  friend bool operator==(const DisplayedRange&, const DisplayedRange&) = default;
};

class DisplayedOutput {
 public:
  DisplayedOutput() = default;
  // `ranges` ascending and disjoint; a range whose end is below its start shows nothing.
  explicit DisplayedOutput(std::vector<DisplayedRange> ranges);

  const std::vector<DisplayedRange>& ranges() const { return ranges_; }
  std::uint64_t displayed_row_count() const { return count_; }
  std::optional<std::uint64_t> displayed_row(std::uint64_t absolute) const;
  std::optional<std::uint64_t> absolute_row(std::uint64_t displayed) const;

 private:
  std::vector<DisplayedRange> ranges_;
  std::vector<std::uint64_t> first_displayed_;  // displayed row of each range's start
  std::uint64_t count_ = 0;
};

// The point a filter shows `absolute` at, and the stored point a displayed one stands for. Without
// a filter (`shown` null) both are the identity; a row the map does not hold is logged and used
// as given.
Point displayed_point(const DisplayedOutput* shown, Point absolute);
Point absolute_point(const DisplayedOutput* shown, Point displayed);

// The debug form of a point in the translation warnings: "Point { row: 5, col: 3 }".
std::string debug_point(Point p);

}  // namespace kivo::terminal::model::grid
