// Blocks for tests: events collected in a list, the visibility timer run by hand.
#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "grid_fixture.h"
#include "terminal/model/block/block.h"

namespace kivo::terminal::model::block::testing {

using grid::testing::print;

struct BlockHarness {
  std::vector<TerminalEvent> events;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
  int wakeups = 0;

  BlockEvents block_events() {
    return BlockEvents{
        .grid = {},
        .terminal = [this](TerminalEvent e) { events.push_back(std::move(e)); },
        .wakeup = [this] { return ++wakeups > 0; },
        .schedule = [this](std::chrono::milliseconds d, std::function<void()> t) { timers.emplace_back(d, std::move(t)); },
    };
  }

  Block make(BootstrapStage stage = BootstrapStage::PostBootstrapPrecmd, BlockOptions options = {}) {
    options.size = grid::GridSize{24, 80, 8, 20};
    options.bootstrap_stage = stage;
    return Block("block-1", 0, options, block_events());
  }

  void fire_timers() {
    for (auto& [delay, task] : timers) task();
    timers.clear();
  }

  template <typename T>
  std::vector<T> sent() const {
    std::vector<T> out;
    for (const auto& e : events) {
      if (const T* t = std::get_if<T>(&e)) out.push_back(*t);
    }
    return out;
  }
};

// The usual life of a block up to its output: prompt, the typed command echoed, execution.
inline void run_command(Block& block, std::string_view command, std::string_view output) {
  block.start_new_output();
  print(block.receiving_grid().grid(), command);
  block.start_execution(command);
  print(block.output_grid().grid(), output);
}

// Distinct paddings on every side, so section offsets show which padding they include.
inline BlockOptions padded() {
  BlockOptions options;
  options.paddings = BlockPaddings{.padding_top = 1.0f, .command_padding_top = 0.5f, .padding_middle = 0.25f,
                                   .padding_bottom = 0.75f};
  options.prompt_height = 2;
  return options;
}

}  // namespace kivo::terminal::model::block::testing
