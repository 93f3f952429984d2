// Where a rich (non-terminal) item such as an AI exchange goes in the block list, relative to the
// last block: above a block that only shows a prompt or has just started, below one that has been
// running for a while, so fast commands are not split from their output.
#pragma once

#include <chrono>
#include <optional>

#include "terminal/model/block/block.h"

namespace kivo::terminal {

enum class RichContentPosition { BeforeLastBlock, AfterLastBlock };

inline constexpr auto long_running_threshold = std::chrono::milliseconds(50);

struct LastBlockFacts {
  model::block::BlockState state;
  // Time since the block's execution start instant (for an executing block without one, since its
  // grids' start); nullopt without an instant. A clock that went back counts as long.
  std::optional<std::chrono::milliseconds> running_for;
  // The static block's output-grid flag; a set flag keeps items above a static block.
  bool static_output_flag = false;
};

// The facts of `block` at `now`: its execution start instant (for an executing block without
// one, its output grid's start), and for a static block whether its output is finished.
LastBlockFacts last_block_facts(const model::block::Block& block, std::chrono::steady_clock::time_point now);

// `has_run_long` is the block's latch: once set (here, after 50 ms) later items follow it too.
RichContentPosition rich_content_position(const LastBlockFacts& block, bool& has_run_long, bool after_long_running);

// Time since `start`, in whole milliseconds; the maximum when `now` is before it.
std::chrono::milliseconds elapsed_since(std::chrono::steady_clock::time_point start,
                                        std::chrono::steady_clock::time_point now);

}  // namespace kivo::terminal
