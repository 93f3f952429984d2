// How the block selection reads the grids of a block: which grid a position names and how many
// lines it shows (displayed rows while an output filter is set).
#pragma once

#include <cstdint>

#include "terminal/model/block/block.h"

namespace kivo::terminal::model::blocks::selection {

// The grid a position names. The prompt grids exist for positions only while the block shows
// the shell's own prompt; naming one otherwise stops the program.
const block::BlockGrid& grid_for(const block::Block& block, block::BlockGridKind kind);
bool has_grid(const block::Block& block, block::BlockGridKind kind);

// Lines the grid shows: its content lines, or the filter's displayed rows.
std::uint64_t content_lines(const block::BlockGrid& grid);
// The last of them (0 when there is none).
std::uint64_t last_line(const block::BlockGrid& grid);
// The last line's last column.
grid::Point last_point(const block::BlockGrid& grid);
// Visible plus history rows, or the displayed rows while filtered.
std::uint64_t total_rows(const block::BlockGrid& grid);

}  // namespace kivo::terminal::model::blocks::selection
