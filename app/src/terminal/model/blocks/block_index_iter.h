// A range of block indices walked from either end, yielding only the blocks its two switches
// admit: the next or previous block that takes space, for the list, the views and the input.
//
// It reads the list's blocks at each step (the list is borrowed, under the model's lock) and keeps
// only its bounds, so an index examined from one end is never examined again.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "terminal/model/block/block.h"

namespace kivo::terminal::model::blocks {

class BlockIndexIter {
 public:
  BlockIndexIter(std::size_t start, std::size_t end, bool include_hidden, bool include_background)
      : start_(start), end_(end), include_hidden_(include_hidden), include_background_(include_background) {}

  std::optional<std::size_t> next(std::span<const block::Block> blocks);
  std::optional<std::size_t> next_back(std::span<const block::Block> blocks);

 private:
  bool passes(std::span<const block::Block> blocks, std::size_t index) const;

  std::size_t start_;
  std::size_t end_;
  bool include_hidden_;
  bool include_background_;
};

}  // namespace kivo::terminal::model::blocks
