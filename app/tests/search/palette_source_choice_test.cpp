/*
 * Checks that a flag picks the kind of palette source when the source is made, and that indexed
 * sources share one index, built on first need. `builds` counts the runs of the builder and is
 * also the new index's id, so a needless build shows up in the total.
 */
#include "search/palette_source_choice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace kivo::search {
namespace {

struct Index {
  int id;
};
struct Source {
  virtual ~Source() = default;
  virtual std::string kind() const = 0;
};
struct Plain final : Source {
  std::string kind() const override { return "plain"; }
};
struct Indexed final : Source {
  explicit Indexed(std::shared_ptr<Index> i) : index(std::move(i)) {}
  std::string kind() const override { return "indexed"; }
  std::shared_ptr<Index> index;
};

TEST(PaletteSourceChoice, TheFlagChoosesAtCreationAndIndexedSourcesShareOneIndex) {
  std::atomic<int> builds = 0;
  SharedIndex<Index> index([&] { return std::make_shared<Index>(Index{++builds}); });
  const auto make = [&](bool flag) {
    return choose_palette_source<Source>(
        flag, index, [](std::shared_ptr<Index> i) { return std::make_unique<Indexed>(std::move(i)); },
        [] { return std::make_unique<Plain>(); });
  };
  const auto plain = make(false);
  // The plain choice never asks for the index, so nothing has been built yet.
  EXPECT_EQ(builds, 0);
  const auto first = make(true);
  const auto second = make(true);
  EXPECT_EQ(plain->kind(), "plain");
  EXPECT_EQ(first->kind(), "indexed");
  // Compares the pointers, so two equal but separate indexes would fail.
  EXPECT_EQ(static_cast<const Indexed&>(*first).index, static_cast<const Indexed&>(*second).index);
  EXPECT_EQ(make(false)->kind(), "plain");
  EXPECT_EQ(first->kind(), "indexed");  // an existing source keeps its kind

  SharedIndex<Index> raced([&] { return std::make_shared<Index>(Index{++builds}); });
  std::vector<std::thread> threads;
  std::vector<std::shared_ptr<Index>> got(8);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { got[i] = raced.get(); });
  for (auto& t : threads) t.join();
  for (const auto& g : got) EXPECT_EQ(g, got[0]);
  // One build for `index` and one for `raced`, although eight threads asked for the latter at
  // once.
  EXPECT_EQ(builds, 2);
}

}  // namespace
}  // namespace kivo::search
