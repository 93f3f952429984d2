// The sum-tree cursor over 1,000,000 items: a seek by height (at most 1 us, no allocation,
// reported as `allocations`) and a slice of 100,000 items (at most 2 ms).
#include <benchmark/benchmark.h>

#include <random>

#include "allocation_counter.h"
#include "cursor.h"
#include "lib.h"

namespace {

using kivo::bench::allocations;

using sum_tree::Bias;

// What the tree keeps for a run of items. Adding two summaries must give the summary of both runs
// joined, which holds since both fields are plain sums.
struct Summary {
  std::uint64_t items = 0;
  double height = 0;
  Summary& operator+=(const Summary& o) {
    items += o.items;
    height += o.height;
    return *this;
  }
  bool operator==(const Summary&) const = default;
};
// A position measured in items: it adds up only the item count of the summaries passed, and its
// ordering lets a seek compare it with a target.
struct Count {
  std::uint64_t value = 0;
  void add_summary(const Summary& s) { value += s.items; }
  auto operator<=>(const Count&) const = default;
};
// The same for height, so one tree can be searched by either measure.
struct Height {
  double value = 0;
  void add_summary(const Summary& s) { value += s.height; }
  auto operator<=>(const Height&) const = default;
};
struct Item {
  using Summary = ::Summary;
  double height = 1;
  Summary summary() const { return {1, height}; }
};
using Tree = sum_tree::Tree<Item>;

// Built on the first call and shared by both benchmarks. They call it before reading the
// allocation counter, so building is not counted.
const Tree& million() {
  static const Tree tree = [] {
    std::vector<Item> items;
    // Heights cycle from 1 to 7, so a height cannot be turned into an index by one division. The
    // total is 142,857 cycles of 28 plus a last 1, or 3,999,997.
    for (int i = 0; i < 1'000'000; ++i) items.push_back({1.0 + i % 7});
    Tree t;
    t.extend(items);
    return t;
  }();
  return tree;
}

void SeekOverAMillionItems(benchmark::State& state) {
  const Tree& tree = million();
  std::mt19937 random(1);
  // The upper bound is excluded, so each target lies inside the tree.
  std::uniform_real_distribution<double> at(0, tree.summary().height);
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    // Seeks by height while also adding up the item count on the way.
    auto cursor = tree.cursor<sum_tree::Pair<Height, Count>>();
    cursor.seek(Height{at(random)}, Bias::Right);
    benchmark::DoNotOptimize(cursor.item());
  }
  // The sum over all iterations, not an average, so even one allocation shows.
  state.counters["allocations"] = static_cast<double>(allocations.load() - before);
}
BENCHMARK(SeekOverAMillionItems);

void SliceOfAHundredThousandItems(benchmark::State& state) {
  const Tree& tree = million();
  std::mt19937 random(2);
  // Starts at 900,000 at most, so start + 100,000 never passes the last item.
  std::uniform_int_distribution<std::uint64_t> from(0, 900'000);
  const std::uint64_t before = allocations.load();
  for (auto _ : state) {
    auto cursor = tree.cursor<Count>();
    const std::uint64_t start = from(random);
    cursor.seek(Count{start}, Bias::Right);
    benchmark::DoNotOptimize(cursor.slice(Count{start + 100'000}, Bias::Right));
  }
  // A slice builds the leaves it cuts through and the spine over the subtrees it shares.
  state.counters["allocations_per_slice"] =
      benchmark::Counter(static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(SliceOfAHundredThousandItems)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
