/*
 * Decides on which side of the last block a rich item goes. last_block_facts reads the block and
 * the clock, and rich_content_position turns those facts into a side, updating the caller's latch
 * on the way.
 */
#include "terminal/rich_content_position.h"

namespace kivo::terminal {

using model::block::BlockState;

RichContentPosition rich_content_position(const LastBlockFacts& block, bool& has_run_long, bool after_long_running) {
  const auto after_if = [](bool after) {
    return after ? RichContentPosition::AfterLastBlock : RichContentPosition::BeforeLastBlock;
  };
  switch (block.state) {
    case BlockState::BeforeExecution:
    case BlockState::Executing: {
      if (has_run_long) return after_if(after_long_running);
      if (!block.running_for) return RichContentPosition::BeforeLastBlock;
      const bool long_running = *block.running_for >= long_running_threshold;
      // Latched even when after_long_running is false, so a later call for the same block skips
      // the timing.
      if (long_running) has_run_long = true;
      return after_if(after_long_running && long_running);
    }
    case BlockState::Static:
      return after_if(after_long_running && !block.static_output_flag);
    default:
      return RichContentPosition::BeforeLastBlock;
  }
}

LastBlockFacts last_block_facts(const model::block::Block& block, std::chrono::steady_clock::time_point now) {
  LastBlockFacts facts{block.state(), std::nullopt, false};
  std::optional<model::block::Instant> started = block.header().start_instant();
  // The fallback is for executing blocks only; one still before execution keeps running_for empty
  // and so places items above.
  if (!started && block.state() == BlockState::Executing) started = block.output_grid().start_time();
  if (started) facts.running_for = elapsed_since(*started, now);
  if (block.state() == BlockState::Static) facts.static_output_flag = block.output_grid().finished();
  return facts;
}

std::chrono::milliseconds elapsed_since(std::chrono::steady_clock::time_point start,
                                        std::chrono::steady_clock::time_point now) {
  if (now < start) return std::chrono::milliseconds::max();
  // The cast truncates: 49.9 ms becomes 49 and stays under the 50 ms threshold.
  return std::chrono::duration_cast<std::chrono::milliseconds>(now - start);
}

}  // namespace kivo::terminal
