// Printing 80-column ASCII lines into a grid, as a shell's output reaches it: one printable run,
// a carriage return and a line feed per line. Target: at least 400 MB/s on one core. Run with flat
// storage off and on, and with the row buffer bottom-first (the default) and top-first.
#include <benchmark/benchmark.h>

#include <string>

#include "features/feature_flag.h"
#include "terminal/model/grid/grid_handler.h"

namespace {

using namespace kivo::terminal::model::grid;
namespace features = kivo_core::features;

void input_ascii_lines(benchmark::State& state) {
  features::set_enabled(features::FeatureFlag::FlatStorage, state.range(0) != 0);
  features::set_enabled(features::FeatureFlag::SequentialStorage, state.range(1) != 0);
  GridHandler grid(GridSize{24, 80, 8, 16}, 10000, {}, false, false, false);
  std::string line(80, 'x');
  for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>('!' + (i * 7) % 90);
  constexpr int lines_per_iteration = 1000;
  for (auto _ : state) {
    for (int i = 0; i < lines_per_iteration; ++i) {
      grid.input_ascii(line);
      grid.carriage_return();
      grid.linefeed();
    }
    benchmark::DoNotOptimize(grid.cursor());
  }
  state.SetBytesProcessed(state.iterations() * lines_per_iteration * (line.size() + 2));
}
BENCHMARK(input_ascii_lines)->ArgNames({"flat_storage", "top_first"})->ArgsProduct({{0, 1}, {0, 1}});

}  // namespace

BENCHMARK_MAIN();
