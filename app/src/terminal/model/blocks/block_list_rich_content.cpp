// Rich (non-terminal) items placed among the blocks: before or after the active block by the
// 50 ms rule, with the stored tree positions kept valid.
#include "fatal.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/rich_content_position.h"

namespace kivo::terminal::model::blocks {

std::uint64_t BlockList::insert_rich_content_at(std::size_t block_index, BlockHeightItem item) {
  finish_previous_background_block();
  update_block_height(blocks_.size() - 1);
  const std::uint64_t at = heights_.insert_at_block_position(block_index, std::move(item));
  wake_up();
  return at;
}

void BlockList::insert_rich_content_block(std::uint8_t flag, std::uint64_t view_id, double height_lines,
                                          bool after_long_running) {
  if (blocks_.empty()) kivo::fatal("at least one block should exist");
  const Block& last = blocks_.back();
  // The block's own latch is set by its geometry once 50 ms have passed; the rule reads it and
  // reaches the same answer from the start instant until then.
  bool has_run_long = last.long_running();
  const auto position = rich_content_position(last_block_facts(last, std::chrono::steady_clock::now()), has_run_long,
                                              after_long_running);
  // Before: where the last block begins; after: the very end of the tree.
  const std::size_t block_position =
      position == RichContentPosition::BeforeLastBlock ? blocks_.size() - 1 : blocks_.size();
  finish_previous_background_block();
  update_block_height(blocks_.size() - 1);
  heights_.insert_rich_content(view_id, height_lines, flag != 0, block_position);
  wake_up();
}

}  // namespace kivo::terminal::model::blocks
