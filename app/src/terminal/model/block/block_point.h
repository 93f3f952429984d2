// A position in a block that does not depend on the terminal's width, as shared-session peers
// exchange them: the block's id, which grid, and (logical line of that grid, cell offset from the
// line's first cell).
#pragma once

#include <cstdint>
#include <optional>

#include "model/indexing.h"
#include "terminal/model/block/block.h"

namespace kivo::terminal::model::block {

enum class GridType : std::uint8_t { Prompt = 0, Rprompt = 1, Command = 2, Output = 3, PromptAndCommand = 4 };

struct BlockPoint {
  BlockId block_id;
  GridType grid_type = GridType::Output;
  kivo_terminal::model::Point point;
  friend bool operator==(const BlockPoint&, const BlockPoint&) = default;
};

// The displayed point of `point` in `block` (its id is not checked); absent when the grid does
// not exist (prompt grids without honour-PS1), the line is beyond the grid or the filter hides it.
std::optional<BlockGridPoint> displayed_block_grid_point(const Block& block, GridType grid_type,
                                                        kivo_terminal::model::Point point);
// The width-independent form of a displayed point of `block`. A prompt or right-prompt point
// without honour-PS1 stops the program: those grids are not shown then.
BlockPoint block_point(const Block& block, BlockGridPoint displayed);

}  // namespace kivo::terminal::model::block
