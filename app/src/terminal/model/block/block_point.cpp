/*
 * Translates positions between the form peers exchange and the rows a block displays. Inbound, the
 * grid is chosen first, then the logical line becomes an absolute row, then an output filter maps
 * that to a displayed row. Outbound runs the same steps backwards. The inbound way reports a
 * missing position as absent, while the outbound way requires a point that is really displayed.
 */
#include "terminal/model/block/block_point.h"

#include "fatal.h"

namespace kivo::terminal::model::block {

std::optional<BlockGridPoint> displayed_block_grid_point(const Block& block, GridType grid_type,
                                                        kivo_terminal::model::Point point) {
  const bool prompt_shown = block.header().honor_ps1();
  const BlockGrid* grid = nullptr;
  BlockGridKind kind = BlockGridKind::Output;
  switch (grid_type) {
    case GridType::Prompt:
      if (!prompt_shown) return std::nullopt;
      grid = &block.prompt_grid();
      kind = BlockGridKind::Prompt;
      break;
    case GridType::Rprompt:
      if (!prompt_shown) return std::nullopt;
      grid = &block.rprompt_grid();
      kind = BlockGridKind::Rprompt;
      break;
    // Both types name the same grid, so a Command point that goes through here and back through
    // block_point() returns as PromptAndCommand.
    case GridType::Command:
    case GridType::PromptAndCommand:
      grid = &block.command_grid();
      kind = BlockGridKind::PromptAndCommand;
      break;
    case GridType::Output:
      grid = &block.output_grid();
      break;
  }
  const grid::GridHandler& g = grid->grid();
  const auto absolute = g.point_at_logical_line(point.row, point.col);
  if (!absolute) return std::nullopt;
  // The filter maps absolute rows, so this has to follow the logical-line step.
  if (const grid::DisplayedOutput* shown = g.displayed_output()) {
    const auto row = shown->displayed_row(absolute->row);
    if (!row) return std::nullopt;
    return BlockGridPoint{kind, {*row, absolute->col}};
  }
  return BlockGridPoint{kind, *absolute};
}

BlockPoint block_point(const Block& block, BlockGridPoint displayed) {
  const BlockGrid* grid = nullptr;
  GridType type = GridType::Output;
  switch (displayed.kind) {
    case BlockGridKind::Prompt:
    case BlockGridKind::Rprompt:
      if (!block.header().honor_ps1()) kivo::fatal("Grid for location should exist");
      grid = displayed.kind == BlockGridKind::Prompt ? &block.prompt_grid() : &block.rprompt_grid();
      type = displayed.kind == BlockGridKind::Prompt ? GridType::Prompt : GridType::Rprompt;
      break;
    case BlockGridKind::PromptAndCommand:
      grid = &block.command_grid();
      type = GridType::PromptAndCommand;
      break;
    case BlockGridKind::Output:
      grid = &block.output_grid();
      break;
  }
  const grid::GridHandler& g = grid->grid();
  // The filter is undone first, because logical lines are counted over absolute rows and not over
  // displayed ones.
  return BlockPoint{block.id(), type, g.logical_line_point(g.displayed_to_absolute_point(displayed.point))};
}

}  // namespace kivo::terminal::model::block
