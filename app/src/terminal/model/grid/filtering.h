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

class GridHandler;

struct GridFilter {
  std::shared_ptr<const re2::RE2> pattern;
  std::uint64_t context_lines = 0;
  bool inverted = false;
  DisplayedOutput displayed;  // whole logical lines
};

// The shown ranges for the logical lines from the one holding `from_row` to the last written
// row, for the lines at or after `keep_from` (absolute row of a logical line start).
std::vector<DisplayedRange> compute_displayed(const GridHandler& grid, const GridFilter& filter,
                                              std::uint64_t from_row, std::uint64_t keep_from);

}  // namespace kivo::terminal::model::grid
