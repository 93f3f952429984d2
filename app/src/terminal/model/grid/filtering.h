// Output filtering: the logical lines of a grid that contain a match of a pattern (or none, when
// inverted), with context lines around them and, while output still arrives, the cursor's line.
//
// `set_filter` computes the shown lines in full. After each batch of output the post-output step
// searches again only from the first logical line the output touched, starting 2n logical lines
// earlier (n = context lines) so that context reaching into the touched lines is seen, and
// replaces the shown lines from n logical lines before the touched line on. Lines further up
// cannot change: their kind depends only on lines within n of them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <re2/re2.h>

#include "terminal/model/grid/displayed_output.h"

namespace kivo::terminal::model::grid {

class GridRows;

// One match of the pattern: its first and last cell, absolute points.
struct FilterMatch {
  Point start;
  Point end;
  friend bool operator==(const FilterMatch&, const FilterMatch&) = default;
};

// A grid's output filter: the pattern and what it shows of the grid's rows, computed from the rows
// the grid shows its analysers.
struct GridFilter {
  std::shared_ptr<const re2::RE2> pattern;
  std::uint64_t context_lines = 0;
  bool inverted = false;
  DisplayedOutput displayed;  // whole logical lines
  // The pattern's matches, latest first, for painting to highlight; empty when inverted.
  std::vector<FilterMatch> matches;
  // Line ranges (before context) the last full computation found: one per matched logical line,
  // or, inverted, one per run of lines without a match.
  std::uint64_t matched_line_range_count = 0;

  // The filter over all of `rows`.
  static GridFilter over(const GridRows& rows, std::shared_ptr<const re2::RE2> pattern, std::uint64_t context_lines,
                         bool inverted);
  // Computes everything again (rows left the top, or were laid out anew).
  void rebuild(const GridRows& rows) { *this = over(rows, pattern, context_lines, inverted); }
  // Brings the shown lines and matches up to date after output touched `touched_row` and below.
  void update(const GridRows& rows, std::uint64_t touched_row);
  // Drops the shown rows past `row` (a grid truncated at its cursor row).
  void cut_after(std::uint64_t row);
};

struct ComputedFilter {
  std::vector<DisplayedRange> ranges;
  std::vector<FilterMatch> matches;  // ascending
  std::uint64_t line_ranges = 0;
};

// The shown ranges (and matches) for the logical lines from the one holding `from_row` to the
// last written row, for the lines at or after `keep_from` (absolute row of a logical line start).
ComputedFilter compute_displayed(const GridRows& grid, const GridFilter& filter, std::uint64_t from_row,
                                 std::uint64_t keep_from);

}  // namespace kivo::terminal::model::grid
