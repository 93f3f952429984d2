// Reflowing 100,000 rows of scrollback from 120 to 80 columns (and back, to keep the state
// steady). With flat storage on only the row index is rebuilt.
#include <benchmark/benchmark.h>

#include <string>

#include "features/feature_flag.h"
#include "terminal/model/grid/grid_handler.h"

namespace {

using namespace kivo::terminal::model::grid;
namespace features = kivo_core::features;

void reflow_100k_rows(benchmark::State& state) {
  features::set_enabled(features::FeatureFlag::FlatStorage, state.range(0) != 0);
  GridHandler grid(GridSize{40, 120, 8, 16}, 200000, {}, false, false, false);
  std::string line(100, 'r');
  for (int i = 0; i < 100000; ++i) {
    grid.input_ascii(line);
    grid.carriage_return();
    grid.linefeed();
  }
  for (auto _ : state) {
    grid.resize(GridSize{40, 80, 8, 16});
    grid.resize(GridSize{40, 120, 8, 16});
    benchmark::DoNotOptimize(grid.total_rows());
  }
  state.counters["rows"] = static_cast<double>(grid.total_rows());
}
BENCHMARK(reflow_100k_rows)->ArgName("flat_storage")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
