// Finding blocks and points by id, index and grid, and re-measuring the whole list after a
// list-wide change.
#include "log.h"
#include "terminal/model/blocks/block_index_iter.h"
#include "terminal/model/blocks/block_list.h"

namespace kivo::terminal::model::blocks {
namespace {

bool has_rows(const block::BlockGrid& grid) { return !grid.is_empty(); }
// An empty grid gives 0 because 0 - 1 would wrap round, so callers ask has_rows first to tell it
// from a one-row grid.
std::uint64_t last_row(const block::BlockGrid& grid) {
  const std::uint64_t lines = grid.content_lines();
  return lines == 0 ? 0 : lines - 1;
}

}  // namespace

// Gives the column, then the distance from the top of the list in lines: block top, plus the
// grid's top inside the block, plus the row. Block top 10, grid top 2.5, row 3 and column 7 give
// {7, 15.5}. The index is not checked, so it must name a block in the list.
std::pair<std::uint64_t, double> BlockList::item_top_offset(const WithinBlock<grid::Point>& point) const {
  const double block_top = heights_.block_top(point.block_index);
  const Block& block = blocks_[point.block_index];
  double grid_top = 0;
  switch (point.grid) {
    case BlockGridKind::Prompt:
    case BlockGridKind::Rprompt: grid_top = block.banner_height() + block.padding_top_height(); break;
    case BlockGridKind::PromptAndCommand: grid_top = block.command_grid_top(); break;
    case BlockGridKind::Output: grid_top = block.output_grid_top(); break;
  }
  return {point.inner.col, block_top + grid_top + static_cast<double>(point.inner.row)};
}

// Returns the flag as it was before the flip, so false means the block has just been hidden. An id
// that names no block in the list gives nothing and sends no wakeup.
std::optional<bool> BlockList::toggle_block_hidden(std::string_view id) {
  auto it = block_index_by_id_.find(std::string(id));
  if (it == block_index_by_id_.end() || it->second >= blocks_.size()) return std::nullopt;
  Block& block = blocks_[it->second];
  const bool was_hidden = std::exchange(block.hidden_by_view, !block.hidden_by_view);
  wake_up();
  return was_hidden;
}

void BlockList::show_block(std::string_view id) {
  auto it = block_index_by_id_.find(std::string(id));
  if (it == block_index_by_id_.end() || it->second >= blocks_.size()) return;
  blocks_[it->second].hidden_by_view = false;
  wake_up();
}

void BlockList::wake_up() const {
  if (events_.wakeup && !events_.wakeup()) {
    log::get("kivo::terminal::event_listener")->warn("Failed to send Wakeup event: {}", "receiver gone");
  }
}

std::optional<std::size_t> BlockList::next_visible_block_index(std::size_t index) const {
  return BlockIndexIter(index + 1, blocks_.size(), false, true).next(blocks_);
}

std::optional<std::size_t> BlockList::previous_visible_block_index(std::size_t index) const {
  return BlockIndexIter(0, index, false, true).next_back(blocks_);
}

// Walks back through the grids, output then command within a block, until one has rows, and gives
// its last row with the column passed through unclamped. From block 3's command grid, when block 2
// has no output rows but a started two-row command, the first pass moves to block 2 and the second
// returns its command grid at row 1. `reverse` swaps the neighbours, not the grids inside a block.
std::optional<WithinBlock<grid::Point>> BlockList::previous_grid_end(std::size_t index, BlockGridKind grid,
                                                                    std::uint64_t column, bool reverse) const {
  for (;;) {
    if (index >= blocks_.size()) return std::nullopt;
    const Block& block = blocks_[index];
    if (grid == BlockGridKind::Output && block.header().started() && has_rows(block.command_grid())) {
      return WithinBlock<grid::Point>{index, BlockGridKind::PromptAndCommand, {last_row(block.command_grid()), column}};
    }
    const std::optional<std::size_t> neighbour =
        reverse ? next_visible_block_index(index) : previous_visible_block_index(index);
    if (!neighbour) return std::nullopt;
    const block::BlockGrid& output = blocks_[*neighbour].output_grid();
    if (has_rows(output)) return WithinBlock<grid::Point>{*neighbour, BlockGridKind::Output, {last_row(output), column}};
    index = *neighbour;
    grid = BlockGridKind::Output;
  }
}

// The mirror walk: from a command grid the block's own output comes first, from an output grid the
// neighbour's started command, and row 0 is returned. Prompt points get no answer here, while
// previous_grid_end moves on to the neighbour for them.
std::optional<WithinBlock<grid::Point>> BlockList::next_grid_start(std::size_t index, BlockGridKind grid,
                                                                  std::uint64_t column, bool reverse) const {
  if (grid == BlockGridKind::Prompt || grid == BlockGridKind::Rprompt) return std::nullopt;
  for (;;) {
    if (index >= blocks_.size()) return std::nullopt;
    if (grid == BlockGridKind::PromptAndCommand && has_rows(blocks_[index].output_grid())) {
      return WithinBlock<grid::Point>{index, BlockGridKind::Output, {0, column}};
    }
    const std::optional<std::size_t> neighbour =
        reverse ? previous_visible_block_index(index) : next_visible_block_index(index);
    if (!neighbour) return std::nullopt;
    const Block& next = blocks_[*neighbour];
    if (next.header().started() && has_rows(next.command_grid())) {
      return WithinBlock<grid::Point>{*neighbour, BlockGridKind::PromptAndCommand, {0, column}};
    }
    index = *neighbour;
    grid = BlockGridKind::PromptAndCommand;
  }
}

std::optional<WithinBlock<grid::Point>> BlockList::block_point_to_within_block(const block::BlockPoint& point) const {
  const Block* found = block_by_id(point.block_id);
  if (found == nullptr) return std::nullopt;
  const std::optional<block::BlockGridPoint> displayed =
      block::displayed_block_grid_point(*found, point.grid_type, point.point);
  if (!displayed) return std::nullopt;
  // The subtraction yields the index only while `found` points at an element of blocks_.
  return WithinBlock<grid::Point>{static_cast<std::size_t>(found - blocks_.data()), displayed->kind, displayed->point};
}

std::optional<block::BlockPoint> BlockList::within_block_to_block_point(const WithinBlock<grid::Point>& point) const {
  if (point.block_index >= blocks_.size()) return std::nullopt;
  return block::block_point(blocks_[point.block_index], {point.grid, point.inner});
}

// `change` runs just before the block is measured, so the new height already includes it. It runs
// whenever the tree asks for block k, so the toggles below rely on being asked once for each
// block. The list must hold a block, as the last step measures the one at size - 1.
void BlockList::rebuild_heights(const std::function<void(Block&)>& change,
                                std::optional<std::pair<std::uint64_t, double>> rich_height) {
  heights_.rebuild(
      [&](std::size_t k) -> std::optional<double> {
        if (k >= blocks_.size()) return std::nullopt;
        if (change) change(blocks_[k]);
        return blocks_[k].height_in_lines();
      },
      rich_height);
  // The active block is measured once more through the gap's rule: lines it shows after a clear
  // push the gap away whichever re-measure first sees them.
  update_block_height(blocks_.size() - 1);
}

void BlockList::resize(grid::GridSize size, bool all_blocks, std::optional<double> gap_height, bool reflow) {
  const bool changed = size.lines != options_.size.lines || size.columns != options_.size.columns;
  options_.size = size;
  // An unchanged size keeps the selection, yet the grids and heights below are still gone through.
  if (changed) {
    selection_.reset();
    send_selection_changed();
  }
  if (cached_prompt_grids_) {
    cached_prompt_grids_->first.grid().resize(size, reflow);
    cached_prompt_grids_->second.grid().resize(size, reflow);
  }
  // Goes in before the rebuild, which ends by measuring the active block through the gap's rule.
  if (gap_height) heights_.set_gap_height(*gap_height);
  auto resize_block = [size, reflow](Block& block) {
    block.header().resize(size, reflow);
    block.rprompt_grid().grid().resize(size, reflow);
    block.output_grid().grid().resize(size, reflow);
  };
  const Block* active = &blocks_.back();
  rebuild_heights([&](Block& block) {
    if (all_blocks || &block == active) resize_block(block);
  });
  // The pending background block is held outside blocks_, so the rebuild does not reach it. In an
  // active-only resize it follows just when it carries the active block's index.
  if (pending_background_ && (all_blocks || pending_background_->index() == active->index())) {
    resize_block(*pending_background_);
  }
}

// A new width rewraps every block, finished ones too: they would otherwise stay cut at the old width.
// The view set its new visible height before it resized the grids.
void BlockList::resize(grid::GridSize size) { resize(size, true, pending_gap_height_); }

// Only the active block's grids take the new size and the gap height stays as set, but the whole
// list is measured again.
void BlockList::resize_without_reflow(grid::GridSize size) { resize(size, false, std::nullopt, /*reflow=*/false); }

// The value goes to three places: the options, the listed blocks through the rebuild, and the
// pending background block directly. The three setters below do the same; skipping one place would
// leave the old value there.
void BlockList::set_block_padding(block::BlockPaddings paddings) {
  options_.paddings = paddings;
  selection_.reset();
  send_selection_changed();
  rebuild_heights([paddings](Block& block) { block.set_paddings(paddings); });
  if (pending_background_) pending_background_->set_paddings(paddings);
}

void BlockList::set_debug_extra_line(bool on) {
  options_.debug_extra_line = on;
  rebuild_heights([on](Block& block) { block.debug_extra_line = on; });
  if (pending_background_) pending_background_->debug_extra_line = on;
}

void BlockList::set_show_bootstrap_blocks(bool show) {
  options_.show_initialization_block = show;
  rebuild_heights([show](Block& block) { block.show_initialization_block = show; });
  if (pending_background_) pending_background_->show_initialization_block = show;
}

void BlockList::set_show_in_band_command_blocks(bool show) {
  options_.show_in_band_command_blocks = show;
  rebuild_heights([show](Block& block) { block.show_in_band_command_blocks = show; });
  if (pending_background_) pending_background_->show_in_band_command_blocks = show;
}

// Each block with a matching action flips on its own, so two matches in opposite states swap
// rather than end up alike.
void BlockList::toggle_hidden_for_ai_action(std::string_view action_id) {
  auto toggle = [action_id](Block& block) {
    if (block.ai_metadata && block.ai_metadata->action_id == action_id) block.ai_metadata->hidden = !block.ai_metadata->hidden;
  };
  rebuild_heights(toggle);
  if (pending_background_) toggle(*pending_background_);
}

void BlockList::toggle_hidden_for_env_var_invocation(std::string_view invocation_id) {
  auto toggle = [invocation_id](Block& block) {
    if (block.env_var_invocation && block.env_var_invocation->id == invocation_id) {
      block.env_var_invocation->hidden = !block.env_var_invocation->hidden;
    }
  };
  rebuild_heights(toggle);
  if (pending_background_) toggle(*pending_background_);
}

// Pixels become lines by the cell height: 36 pixels at 18 a cell make 2 lines. The empty function
// leaves the blocks' own settings untouched while the rebuild takes the item's new height.
void BlockList::set_rich_item_height(std::uint64_t view_id, float pixels) {
  const double lines = static_cast<double>(pixels / options_.size.cell_height_px);
  rebuild_heights({}, std::pair{view_id, lines});
}

}  // namespace kivo::terminal::model::blocks
