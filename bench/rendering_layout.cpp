// Laying out one 120-character line with nothing cached above the font cache.
#include <benchmark/benchmark.h>

#include "rendering_support.h"

namespace {

using namespace kivoui;

void BM_LayoutUncached120CharLine(benchmark::State& state) {
  auto fonts = kivo_bench::BenchFonts::load();
  std::string text;
  for (int i = 0; i < 120; ++i) text += char('a' + (i * 7) % 26);
  for (int i = 10; i < 120; i += 11) text[std::size_t(i)] = ' ';
  const text_layout::StyleRun run{0, 120, fonts.hack, {}, {}};
  auto& layout = fonts.cache->backend().text_layout();
  std::size_t n = 0;
  for (auto _ : state) {
    // A different text each time, as the text element would meet it (its line cache missing).
    text[n++ % 120] ^= 1;
    auto line = layout.layout_line(text, {13, 1.2f, 0.8f}, std::span(&run, 1), 2000, 0);
    benchmark::DoNotOptimize(line.width);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LayoutUncached120CharLine)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
