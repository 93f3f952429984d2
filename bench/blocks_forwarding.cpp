// Output through the block list into the active block's grid: the lines per second of
// `seq 1000000` as the pty delivers it (each line ending in CR LF), parsed by the processor and
// forwarded by the terminal model and the block list; and the memory one finished block costs.
#include <benchmark/benchmark.h>

#include <string>

#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"

namespace {

using namespace kivo::terminal::model;

constexpr int kLines = 1'000'000;
const grid::GridSize kSize{40, 120, 8, 16};

std::string seq_output() {
  std::string out;
  for (int i = 1; i <= kLines; ++i) {
    out += std::to_string(i);
    out += "\r\n";
  }
  return out;
}

void SeqThroughBlockList(benchmark::State& state) {
  const std::string bytes = seq_output();
  for (auto _ : state) {
    state.PauseTiming();
    auto [listener, receivers] = kivo::terminal::make_event_listener();
    auto list = std::make_unique<blocks::BlockList>(
        block::BlockOptions{.size = kSize, .max_scroll_limit = 10'000},
        block::BlockEvents{.grid = {}, .terminal = {}, .wakeup = {}, .schedule = [](auto, auto) {}});
    blocks::BlockList& block_list = *list;
    TerminalModel model(listener, TerminalModelOptions{kSize}, std::move(list), &block_list);
    block_list.preexec({"seq 1000000"});
    ansi::Processor processor;
    ansi::DiscardingReplyWriter writer;
    state.ResumeTiming();
    // The event loop hands the processor reads of at most 262,144 bytes.
    for (std::size_t at = 0; at < bytes.size(); at += 262'144) {
      processor.advance(model, std::string_view(bytes).substr(at, 262'144), writer);
    }
  }
  state.counters["lines_per_second"] =
      benchmark::Counter(static_cast<double>(kLines) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(SeqThroughBlockList)->Unit(benchmark::kMillisecond);

// Bytes per finished block of one short output line (the list's record and its grid storage;
// the height index is measured in bench_blocks_sum_tree), averaged over 10,000 blocks.
void MemoryPerBlock(benchmark::State& state) {
  constexpr int kBlocks = 10'000;
  for (auto _ : state) {
    // The visibility timers are the interface's business; none run here.
    blocks::BlockList list(block::BlockOptions{.size = kSize, .max_scroll_limit = 10'000},
                           block::BlockEvents{.grid = {}, .terminal = {}, .wakeup = {},
                                              .schedule = [](auto, auto) {}});
    for (int i = 0; i < kBlocks; ++i) {
      list.preexec({"echo"});
      list.input_ascii("output");
      list.carriage_return();
      list.linefeed();
      list.command_finished({0, "precmd-1-" + std::to_string(i)});
    }
    std::size_t bytes = 0;
    for (const block::Block& block : list.blocks()) {
      bytes += sizeof(block) + block.id().capacity();
      for (const block::BlockGrid* grid : {&block.prompt_grid(), &block.command_grid(), &block.rprompt_grid(),
                                           &block.output_grid()}) {
        bytes += grid->grid().estimated_bytes();
      }
    }
    state.counters["bytes_per_block"] = static_cast<double>(bytes) / kBlocks;
  }
}
BENCHMARK(MemoryPerBlock)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
