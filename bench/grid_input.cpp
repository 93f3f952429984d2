// Printing 80-column ASCII lines into a grid, as a shell's output reaches it: one printable run,
// a carriage return and a line feed per line. Target: at least 400 MB/s on one core. Run with flat
// storage off and on, with the row buffer bottom-first (the default) and top-first, and with the
// default 10,000 rows of scrollback and a large one that no cache holds. The program runs with
// flat storage off, bottom-first and 10,000 rows.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "allocation_counter.h"
#include "features/feature_flag.h"
#include "terminal/model/grid/grid_handler.h"

namespace {

using kivo::bench::allocations;

using namespace kivo::terminal::model::grid;

// The measured lines, out of line so that an instruction count can be limited to them:
// valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*timed_lines*'
template <class Print>
[[gnu::noinline]] void timed_lines(Print& print, std::uint64_t n) {
  print(n);
}

// A line of `columns` printable characters, varied so that no run of cells repeats.
std::string printable_line(std::size_t columns) {
  std::string line(columns, 'x');
  for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>('!' + (i * 7) % 90);
  return line;
}

// Prints `line` and a line end `n` times, as one run each.
auto line_printer(GridHandler& grid, const std::string& line) {
  return [&grid, &line](std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i) {
      grid.input_ascii(line);
      grid.carriage_return();
      grid.linefeed();
    }
  };
}
namespace features = kivo_core::features;

void input_ascii_lines(benchmark::State& state) {
  features::set_enabled(features::FeatureFlag::FlatStorage, state.range(0) != 0);
  features::set_enabled(features::FeatureFlag::SequentialStorage, state.range(1) != 0);
  const auto scrollback = static_cast<std::uint64_t>(state.range(2));
  GridHandler grid(GridSize{24, 80, 8, 16}, scrollback, {}, false, false, false);
  const std::string line = printable_line(80);
  auto print_lines = line_printer(grid, line);
  // Fill the scrollback first: a long-running terminal sits at its limit, where every new line
  // recycles the oldest row, and growing the buffer is not what is measured here.
  print_lines(scrollback + 24);
  constexpr int lines_per_iteration = 1000;
  const std::uint64_t allocations_before = allocations.load();
  for (auto _ : state) {
    timed_lines(print_lines, lines_per_iteration);
    benchmark::DoNotOptimize(grid.cursor());
  }
  state.SetBytesProcessed(state.iterations() * lines_per_iteration * (line.size() + 2));
  state.counters["allocs_per_line"] = static_cast<double>(allocations.load() - allocations_before) /
                                      static_cast<double>(state.iterations() * lines_per_iteration);
}
BENCHMARK(input_ascii_lines)
    ->ArgNames({"flat_storage", "top_first", "scrollback"})
    ->ArgsProduct({{0, 1}, {0, 1}, {10000, 100000}});

// Long lines (a log, a minified file) wrap over several rows: 200 columns into 80.
void input_wrapped_lines(benchmark::State& state) {
  features::set_enabled(features::FeatureFlag::FlatStorage, state.range(0) != 0);
  features::set_enabled(features::FeatureFlag::SequentialStorage, false);
  constexpr std::uint64_t scrollback = 10000;
  GridHandler grid(GridSize{24, 80, 8, 16}, scrollback, {}, false, false, false);
  const std::string line = printable_line(200);
  auto print_lines = line_printer(grid, line);
  print_lines(scrollback / 2);
  constexpr int lines_per_iteration = 400;
  for (auto _ : state) {
    timed_lines(print_lines, lines_per_iteration);
    benchmark::DoNotOptimize(grid.cursor());
  }
  state.SetBytesProcessed(state.iterations() * lines_per_iteration * (line.size() + 2));
}
BENCHMARK(input_wrapped_lines)->ArgName("flat_storage")->Arg(0)->Arg(1);

// Decoded text runs of 80 columns, one a line: narrow accented Latin, wide CJK, and the two mixed.
// Counts heap allocations too: printing makes none per character.
void input_text_lines(benchmark::State& state) {
  features::set_enabled(features::FeatureFlag::FlatStorage, false);
  features::set_enabled(features::FeatureFlag::SequentialStorage, false);
  constexpr std::uint64_t scrollback = 10000;
  GridHandler grid(GridSize{24, 80, 8, 16}, scrollback, {}, false, false, false);
  std::vector<char32_t> chars;
  std::vector<std::uint8_t> widths;
  for (std::size_t columns = 0; columns + 2 <= 80;) {
    const bool wide = state.range(0) == 1 || (state.range(0) == 2 && chars.size() % 3 == 0);
    chars.push_back(wide ? U'\u65E5' + chars.size() % 64 : U'\u00E0' + chars.size() % 24);
    widths.push_back(wide ? 2 : 1);
    columns += widths.back();
  }
  std::size_t bytes_per_line = 2;
  for (const std::uint8_t w : widths) bytes_per_line += w == 2 ? 3 : 2;
  const std::size_t length = chars.size();
  chars.resize(length + kivo::terminal::model::ansi::kTextRunSlack);
  widths.resize(length + kivo::terminal::model::ansi::kTextRunSlack);
  const kivo::terminal::model::ansi::TextRun run{std::span<const char32_t>(chars.data(), length), widths.data()};
  auto print_lines = [&](std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i) {
      grid.input_text(run);
      grid.carriage_return();
      grid.linefeed();
    }
  };
  print_lines(scrollback + 24);
  constexpr int lines_per_iteration = 1000;
  const std::uint64_t allocations_before = allocations.load();
  for (auto _ : state) {
    timed_lines(print_lines, lines_per_iteration);
    benchmark::DoNotOptimize(grid.cursor());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * lines_per_iteration * bytes_per_line));
  state.counters["allocs_per_line"] = static_cast<double>(allocations.load() - allocations_before) /
                                      static_cast<double>(state.iterations() * lines_per_iteration);
}
// 0: narrow, 1: wide, 2: one wide in three.
BENCHMARK(input_text_lines)->ArgName("wide")->Arg(0)->Arg(1)->Arg(2);

// Output in short runs, as coloured listings and redraws hand them over: ten 8-byte words per
// line, each its own run. Measures what a run costs beyond its cells.
void input_short_runs(benchmark::State& state) {
  features::set_enabled(features::FeatureFlag::FlatStorage, state.range(0) != 0);
  features::set_enabled(features::FeatureFlag::SequentialStorage, false);
  constexpr std::uint64_t scrollback = 10000;
  GridHandler grid(GridSize{24, 80, 8, 16}, scrollback, {}, false, false, false);
  const std::string word = "abcdefg ";
  auto print_lines = [&](std::uint64_t n) {
    for (std::uint64_t i = 0; i < n; ++i) {
      for (int w = 0; w < 10; ++w) grid.input_ascii(word);
      grid.carriage_return();
      grid.linefeed();
    }
  };
  print_lines(scrollback + 24);
  constexpr int lines_per_iteration = 1000;
  for (auto _ : state) {
    timed_lines(print_lines, lines_per_iteration);
    benchmark::DoNotOptimize(grid.cursor());
  }
  state.SetBytesProcessed(state.iterations() * lines_per_iteration * (10 * word.size() + 2));
}
BENCHMARK(input_short_runs)->ArgName("flat_storage")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
