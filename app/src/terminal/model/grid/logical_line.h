// A logical line of a grid as UTF-8 text, with the map from byte offsets back to cells.
//
// Regular-expression work (find, secret detection, output filtering) runs over one logical line
// at a time (a row and the rows it wraps into): matches never cross a line break, so each line
// is an independent haystack. Every grapheme's first byte maps to its cell; an unwritten cell
// inside the content reads as a space, tab stops are kept as the tab character.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/indexing.h"

namespace kivo::terminal::model::grid {

using kivo_terminal::model::Point;
class GridRows;

struct LogicalLine {
  // Bytes from `byte` on come from `count` cells starting at `cell`, one byte per cell; a
  // grapheme of several bytes is a run of its own with a count of 1.
  struct Run {
    std::uint32_t byte = 0;
    std::uint32_t count = 0;
    Point cell;
  };

  std::uint64_t first_row = 0;
  std::uint64_t last_row = 0;
  std::string text;
  std::vector<Run> runs;  // ordered by byte; one per row of plain text

  // The cell holding the byte; the last cell for an offset at or past the end.
  Point point_at(std::size_t byte) const;
};

// The first row of the logical line that holds `row`.
std::uint64_t logical_line_start(const GridRows& grid, std::uint64_t row);
// Reads the logical line that starts at `first_row`; nullopt past the grid's rows.
std::optional<LogicalLine> read_logical_line(const GridRows& grid, std::uint64_t first_row);
// The same into `line`, reusing its storage, so a scan over many lines allocates once; false
// past the grid's rows (`line` is then left as it was).
bool read_logical_line_into(const GridRows& grid, std::uint64_t first_row, LogicalLine& line);
// The logical lines from the one that starts at `first_row` to the one holding `last_row`, read
// into `lines` one after the other, each followed by a line feed (which no run covers): one text
// for a search over many lines. False past the grid's rows.
bool read_logical_lines_into(const GridRows& grid, std::uint64_t first_row, std::uint64_t last_row, LogicalLine& lines);

}  // namespace kivo::terminal::model::grid
