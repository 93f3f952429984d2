// How a point or range inside a session is named: the grid of a block it lies in, or the
// alternate screen.
#pragma once

#include <cstddef>
#include <variant>

#include "terminal/model/block/block.h"

namespace kivo::terminal::model::blocks {

using block::BlockGridKind;

template <class T>
struct WithinBlock {
  std::size_t block_index = 0;
  BlockGridKind grid = BlockGridKind::Output;
  T inner{};
  bool operator==(const WithinBlock&) const = default;
};

// The alternate screen has a single grid.
template <class T>
struct AltScreen {
  T inner{};
  bool operator==(const AltScreen&) const = default;
};

template <class T>
using TerminalLocation = std::variant<WithinBlock<T>, AltScreen<T>>;

}  // namespace kivo::terminal::model::blocks
