// Cost of deciding a module's level from a filter, paid once per logger on creation.
#include <benchmark/benchmark.h>

#include "log.h"

static void BM_FilterLevelFor(benchmark::State& state) {
  auto filter = kivo::log::Filter::parse("info,kivo::terminal=trace,kivoui::core=debug,kivo::ai=warn").value();
  for (auto _ : state) {
    benchmark::DoNotOptimize(filter.level_for("kivo::terminal::model::ansi"));
  }
}
BENCHMARK(BM_FilterLevelFor);

BENCHMARK_MAIN();
