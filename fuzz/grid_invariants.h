// The check a fuzz target holding grids runs after each input: every grid's row buffer and flat
// storage, rows included, keep their invariants (a broken one stops the run with its name).
#pragma once

#include "terminal/model/blocks/block_list.h"
#include "terminal/model/grid/grid_handler.h"

inline void check_grid_invariants(const kivo::terminal::model::grid::GridHandler& grid) {
  grid.storage().check_invariants();
  grid.flat_storage().check_invariants();
}

inline void check_grid_invariants(const kivo::terminal::model::blocks::BlockList& list) {
  for (const auto& block : list.blocks()) {
    check_grid_invariants(block.prompt_grid().grid());
    check_grid_invariants(block.command_grid().grid());
    check_grid_invariants(block.rprompt_grid().grid());
    check_grid_invariants(block.output_grid().grid());
  }
}
