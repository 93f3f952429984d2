#include "terminal/model/blocks/block_index_iter.h"

namespace kivo::terminal::model::blocks {

namespace {
constexpr double kHiddenHeight = 0x1p-52;
}  // namespace

bool BlockIndexIter::passes(std::span<const block::Block> blocks, std::size_t index) const {
  if (index >= blocks.size()) return false;
  const block::Block& block = blocks[index];
  // The state first: an excluded background block is never measured.
  if (!include_background_ && block.state() == block::BlockState::Background) return false;
  // A height that is not a number counts as shown.
  return include_hidden_ || !(block.height_in_lines() < kHiddenHeight);
}

std::optional<std::size_t> BlockIndexIter::next(std::span<const block::Block> blocks) {
  while (start_ < end_) {
    const std::size_t index = start_++;
    if (passes(blocks, index)) return index;
  }
  return std::nullopt;
}

std::optional<std::size_t> BlockIndexIter::next_back(std::span<const block::Block> blocks) {
  while (start_ < end_) {
    const std::size_t index = --end_;
    if (passes(blocks, index)) return index;
  }
  return std::nullopt;
}

}  // namespace kivo::terminal::model::blocks
