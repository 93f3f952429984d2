// Secret scan with the built-in patterns over grid output (log-like lines with an address or a
// token now and then), in MB of grid text per second.
#include <benchmark/benchmark.h>

#include <string>

#include "features/feature_flag.h"
#include "terminal/model/grid/grid_handler.h"

namespace {

using namespace kivo::terminal::model::grid;
namespace features = kivo_core::features;

void secret_scan(benchmark::State& state) {
  features::set_enabled(features::FeatureFlag::FlatStorage, true);
  GridHandler grid(GridSize{40, 100, 8, 16}, 20000, {}, false, true, false);
  const std::string lines[] = {
      "2026-12-21 15:58:16 INFO request served in 12ms path=/api/v1/items status=200",
      "connecting to 10.20.30.40 port 5432 as app_user",
      "export GITHUB_TOKEN=ghp_abcdefghijklmnopqrstuvwxyz0123456789",
      "warning: retrying upload of chunk 17 of 240 after a timeout (attempt 2)",
  };
  std::size_t bytes = 0;
  for (int i = 0; i < 10000; ++i) {
    const std::string& line = lines[i % 4];
    grid.input_ascii(line);
    grid.carriage_return();
    grid.linefeed();
    bytes += line.size() + 1;
  }
  for (auto _ : state) {
    grid.scan_secrets(Point{0, 0}, Point{grid.total_rows() - 1, grid.columns() - 1});
    benchmark::DoNotOptimize(grid.secret_index().size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["secrets"] = static_cast<double>(grid.secret_index().size());
}
BENCHMARK(secret_scan)->Unit(benchmark::kMillisecond);

// One line of 2 MB (a minified file, a base64 blob) arriving in 4 KB reads, each followed by the
// scan of what it wrote, as the terminal does after every read from the shell.
void long_line_in_reads(benchmark::State& state) {
  features::set_enabled(features::FeatureFlag::FlatStorage, true);
  std::string chunk;
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < 4096; ++i) chunk += alphabet[(i * 7 + i / 64) % alphabet.size()];
  constexpr std::size_t reads = 512;
  for (auto _ : state) {
    GridHandler grid(GridSize{40, 160, 8, 16}, 20000, {}, false, false, false);
    for (std::size_t i = 0; i < reads; ++i) {
      grid.input_ascii(chunk);
      grid.after_bytes_processed(chunk);
    }
    benchmark::DoNotOptimize(grid.total_rows());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reads * chunk.size()));
}
BENCHMARK(long_line_in_reads)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
