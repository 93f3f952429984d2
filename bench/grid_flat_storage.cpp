// Bytes per stored ASCII row in flat storage, against the row's text. Target: at most the text
// plus 16 bytes per row. Also the cost of pushing and reading rows back.
#include <benchmark/benchmark.h>

#include "model/grid/flat_storage/flat_storage.h"

namespace {

using namespace kivo_terminal::model::grid;
using flat_storage::FlatStorage;
using flat_storage::RowIterator;

Row ascii_row(std::size_t columns, std::size_t text) {
  Row row(columns);
  for (std::size_t i = 0; i < text; ++i) row[i].c = U'a' + (i % 26);
  row.set_occ(text);
  return row;
}

void flat_push_ascii_rows(benchmark::State& state) {
  const auto text = static_cast<std::size_t>(state.range(0));
  const Row row = ascii_row(120, text);
  constexpr int rows = 100000;
  double overhead = 0;
  for (auto _ : state) {
    FlatStorage flat(std::nullopt, 120);
    for (int i = 0; i < rows; ++i) flat.push_row(row);
    overhead = static_cast<double>(flat.memory_bytes()) / rows - static_cast<double>(text);
    benchmark::DoNotOptimize(flat.row_count());
  }
  state.counters["bytes_over_text_per_row"] = overhead;
  state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(flat_push_ascii_rows)->ArgName("text")->Arg(2)->Arg(40)->Arg(80)->Arg(120);

void flat_read_rows(benchmark::State& state) {
  FlatStorage flat(std::nullopt, 80);
  const Row row = ascii_row(80, 60);
  for (int i = 0; i < 10000; ++i) flat.push_row(row);
  for (auto _ : state) {
    RowIterator it(flat, 0);
    std::size_t n = 0;
    while (const Row* r = it.next()) n += r->occ();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(flat_read_rows);

}  // namespace

BENCHMARK_MAIN();
