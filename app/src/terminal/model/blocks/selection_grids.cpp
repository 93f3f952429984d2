/*
 * Resolves the grid a selection position names and measures it in the rows the user sees. has_grid
 * decides whether a kind is available, and grid_for enforces that before picking. The measuring
 * functions prefer the displayed output's row count when there is one, so positions and limits
 * agree while a filter is set.
 */
#include "terminal/model/blocks/selection_grids.h"

#include "fatal.h"

namespace kivo::terminal::model::blocks::selection {

using block::BlockGridKind;

bool has_grid(const block::Block& block, BlockGridKind kind) {
  return (kind != BlockGridKind::Prompt && kind != BlockGridKind::Rprompt) || block.header().honor_ps1();
}

const block::BlockGrid& grid_for(const block::Block& block, BlockGridKind kind) {
  if (!has_grid(block, kind)) kivo::fatal("Grid for location should exist");
  switch (kind) {
    case BlockGridKind::Prompt: return block.prompt_grid();
    case BlockGridKind::Rprompt: return block.rprompt_grid();
    case BlockGridKind::PromptAndCommand: return block.command_grid();
    case BlockGridKind::Output: break;
  }
  return block.output_grid();
}

std::uint64_t content_lines(const block::BlockGrid& grid) {
  if (const auto* shown = grid.grid().displayed_output()) return shown->displayed_row_count();
  return grid.content_lines();
}

std::uint64_t last_line(const block::BlockGrid& grid) {
  const std::uint64_t lines = content_lines(grid);
  // The count is unsigned, so an empty grid must not reach the subtraction.
  return lines == 0 ? 0 : lines - 1;
}

grid::Point last_point(const block::BlockGrid& grid) { return {last_line(grid), grid.grid().columns() - 1}; }

std::uint64_t total_rows(const block::BlockGrid& grid) {
  // While filtered this equals content_lines; otherwise it may be larger.
  if (const auto* shown = grid.grid().displayed_output()) return shown->displayed_row_count();
  return grid.grid().total_rows();
}

}  // namespace kivo::terminal::model::blocks::selection
