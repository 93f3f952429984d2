// The block list's height index with 100,000 blocks: a seek by height (the views' hit test and
// scroll) and the update of the last block's height that every line feed of running output
// costs. Targets: at most 1 us and 3 us.
#include <benchmark/benchmark.h>

#include <random>

#include "terminal/model/blocks/height_item.h"

namespace {

using namespace kivo::terminal::model::blocks;
using sum_tree::Bias;
using sum_tree::Pair;

constexpr int kBlocks = 100'000;

HeightTree make_tree() {
  HeightTree tree;
  for (int i = 0; i < kBlocks; ++i) tree.push({height_item::Block{1.0 + i % 7}});
  return tree;
}

void SeekByHeight(benchmark::State& state) {
  const HeightTree tree = make_tree();
  std::mt19937 random(1);
  std::uniform_real_distribution<double> at(0, tree.summary().height);
  for (auto _ : state) {
    auto cursor = tree.cursor<Pair<Height, BlockHeightSummary>>();
    cursor.seek(Height{at(random)}, Bias::Right);
    benchmark::DoNotOptimize(cursor.item());
  }
}
BENCHMARK(SeekByHeight);

// What the block list does per line feed: the item changed in place on its path.
void UpdateLastBlockHeight(benchmark::State& state) {
  HeightTree tree = make_tree();
  double height = 1;
  for (auto _ : state) {
    tree.update_item<BlockCount>(BlockCount{kBlocks}, [&](BlockHeightItem& item) {
      item = {height_item::Block{height += 1}};
    });
  }
}
BENCHMARK(UpdateLastBlockHeight);

// The same edit as slice, push, step, append (the persistent form, leaving the old tree intact).
void UpdateLastBlockHeightBySlicing(benchmark::State& state) {
  HeightTree tree = make_tree();
  double height = 1;
  for (auto _ : state) {
    auto cursor = tree.cursor<BlockCount>();
    HeightTree edited = cursor.slice(BlockCount{kBlocks}, Bias::Left);
    edited.push({height_item::Block{height += 1}});
    cursor.next();
    edited.append(cursor.suffix());
    tree = std::move(edited);
  }
}
BENCHMARK(UpdateLastBlockHeightBySlicing);

// Bytes of tree per block (nodes and items), from the allocator's count of a fresh tree.
void MemoryPerBlock(benchmark::State& state) {
  for (auto _ : state) {
    const HeightTree tree = make_tree();
    benchmark::DoNotOptimize(tree.summary());
  }
  std::size_t leaves = 0, internal = 0;
  const HeightTree tree = make_tree();
  auto walk = [&](const sum_tree::Node<BlockHeightItem>& node, auto& self) -> void {
    if (node.is_leaf()) {
      ++leaves;
      return;
    }
    ++internal;
    for (std::size_t i = 0; i < node.count; ++i) self(node.child(i), self);
  };
  walk(tree.root(), walk);
  // make_shared puts the control block (16 bytes) beside each node.
  const double bytes = static_cast<double>((leaves + internal) * (sizeof(sum_tree::Node<BlockHeightItem>) + 16));
  state.counters["bytes_per_block"] = bytes / kBlocks;
}
BENCHMARK(MemoryPerBlock)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
