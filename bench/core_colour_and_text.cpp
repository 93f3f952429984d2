// Colour compositing runs at hundreds of call sites per frame; smart selection and file
// locations run per double-click and per link-detection pass over a line.
#include <benchmark/benchmark.h>

#include <string>

#include "interned_text/interned_text.h"
#include "path/file_location.h"
#include "semantic_selection/semantic_selection.h"
#include "ui/color/contrast.h"
#include "ui/color/fill.h"

namespace {

using kivo_core::ui::color::Color;

// Each blend starts from the previous result, so the calls form a chain and cannot be computed
// independently.
void BM_ColorBlend(benchmark::State& state) {
  Color base{10, 20, 30, 255};
  for (auto _ : state) {
    for (std::uint8_t a = 1; a < 255; ++a) {
      base = Color::blend(base, Color{200, 100, 50, a});
      benchmark::DoNotOptimize(base);
    }
  }
  // The alpha loop runs from 1 to 254, which makes 254 blends per iteration. Stopping below 255
  // also keeps the 8-bit counter from wrapping round for ever.
  state.SetItemsProcessed(state.iterations() * 254);
}
BENCHMARK(BM_ColorBlend);

// Two greys only ten steps apart, a pair with very little contrast.
void BM_EnsureMinimumContrast(benchmark::State& state) {
  for (auto _ : state) {
    auto c = kivo_core::ui::color::ensure_minimum_contrast({100, 100, 100, 255}, {90, 90, 90, 255}, false);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_EnsureMinimumContrast);

// The line mixes a path, a URL and plain words, and is padded by 16 characters at a time until it
// holds at least 400 bytes.
void BM_SmartSelectRange(benchmark::State& state) {
  std::string line = "error: cannot open /home/me/src/kivo-app/src/main.cpp (see https://example.com/docs?q=1) ";
  while (line.size() < 400) line += "more words here ";
  const std::size_t position = line.find("tail") == std::string::npos ? line.size() - 5 : 0;
  for (auto _ : state) {
    auto range = kivo_core::semantic_selection::smart_select_range(line, position);
    benchmark::DoNotOptimize(range);
  }
}
BENCHMARK(BM_SmartSelectRange);

// The input has a path, a line and a column.
void BM_ParseFileLocation(benchmark::State& state) {
  for (auto _ : state) {
    auto location = kivo::path::parse_file_location("src/terminal/model/grid/grid_handler.cpp:1234:56");
    benchmark::DoNotOptimize(location);
  }
}
BENCHMARK(BM_ParseFileLocation);

// Interning happens once before the loop, so only the lookup by key is timed.
void BM_InternedTextResolve(benchmark::State& state) {
  auto key = kivo_core::interned_text::intern("participant-user-id-0123456789");
  for (auto _ : state) {
    auto text = kivo_core::interned_text::resolve(key);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_InternedTextResolve);

}  // namespace

BENCHMARK_MAIN();
