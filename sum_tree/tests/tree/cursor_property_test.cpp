// The cursor against a plain vector: random trees (up to a million items, zero and NaN heights)
// sought, sliced and summed by a count and by a height, with both biases.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "cursor.h"
#include "lib.h"

namespace {

using sum_tree::Bias;
using sum_tree::Pair;

struct Summary {
  std::uint64_t items = 0;
  double height = 0;
  Summary& operator+=(const Summary& other) {
    items += other.items;
    height += other.height;
    return *this;
  }
  bool operator==(const Summary&) const = default;
};

struct Count {
  std::uint64_t value = 0;
  void add_summary(const Summary& s) { value += s.items; }
  auto operator<=>(const Count&) const = default;
};

// Heights under a total order: a NaN above every number and equal to any NaN.
struct Height {
  double value = 0;
  void add_summary(const Summary& s) { value += s.height; }
  friend bool operator==(const Height& a, const Height& b) {
    return (std::isnan(a.value) && std::isnan(b.value)) || a.value == b.value;
  }
  friend std::strong_ordering operator<=>(const Height& a, const Height& b) {
    const bool an = std::isnan(a.value), bn = std::isnan(b.value);
    if (an || bn) return an == bn ? std::strong_ordering::equal : an ? std::strong_ordering::greater : std::strong_ordering::less;
    return a.value < b.value ? std::strong_ordering::less
                             : a.value > b.value ? std::strong_ordering::greater : std::strong_ordering::equal;
  }
};

struct Item {
  using Summary = ::Summary;
  std::uint32_t id = 0;
  double height = 0;
  Summary summary() const { return {1, height}; }
};

using Tree = sum_tree::Tree<Item>;

// Where a seek rests in the vector: the first item the target does not pass (its end is above
// the target, or equal to it with Bias::Left); the item count when it passes them all.
template <class End>
std::size_t model_rest(const std::vector<End>& ends, const End& target, Bias bias) {
  for (std::size_t i = 0; i < ends.size(); ++i) {
    const auto order = target <=> ends[i];
    if (order < 0 || (order == 0 && bias == Bias::Left)) return i;
  }
  return ends.size();
}

std::vector<std::uint32_t> ids(const Tree& tree) {
  std::vector<std::uint32_t> out;
  auto cursor = tree.cursor<Count>();
  for (const Item& item : cursor) out.push_back(item.id);
  return out;
}

std::vector<std::uint32_t> range(std::size_t from, std::size_t to) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = from; i < to; ++i) out.push_back(static_cast<std::uint32_t>(i));
  return out;
}

struct Fixture {
  std::vector<Item> items;
  std::vector<Count> count_ends;
  std::vector<Height> height_ends;
  Tree tree;

  Fixture(std::size_t n, std::mt19937& random, bool with_nan) {
    std::uniform_int_distribution<int> kind(0, 9);
    Height end;
    for (std::size_t i = 0; i < n; ++i) {
      const int k = kind(random);
      // Whole and half lines add up exactly in any order, so the tree's sums equal the vector's.
      const double h = k < 2 ? 0.0 : (with_nan && k == 9 && i > n / 2) ? std::nan("") : 0.5 * k;
      items.push_back({static_cast<std::uint32_t>(i), h});
      end.value += h;
      height_ends.push_back(end);
      count_ends.push_back(Count{i + 1});
    }
    tree.extend(items);
  }
};

void check_seeks(const Fixture& f, std::mt19937& random, int rounds) {
  const std::size_t n = f.items.size();
  std::uniform_int_distribution<std::uint64_t> counts(0, n + 2);
  const double total = n == 0 ? 0 : f.height_ends.back().value;
  std::uniform_real_distribution<double> heights(0, std::isnan(total) ? 2.0 * static_cast<double>(n) : total + 2);
  for (int round = 0; round < rounds; ++round) {
    for (const Bias bias : {Bias::Left, Bias::Right}) {
      // By count: rest, exactness, slice, summary and two forward seeks against the vector.
      const Count target{counts(random)};
      const std::size_t rest = model_rest(f.count_ends, target, bias);
      auto cursor = f.tree.cursor<Count>();
      const bool exact = cursor.seek(target, bias);
      const Count end = rest == n ? Count{n} : bias == Bias::Left ? f.count_ends[rest] : Count{rest};
      ASSERT_EQ(exact, target == end) << target.value;
      ASSERT_EQ(cursor.item() ? cursor.item()->id : n, rest) << target.value;
      ASSERT_EQ(cursor.position().value, rest);
      ASSERT_EQ(cursor.at_end(), rest == n);

      auto slicer = f.tree.cursor<Count>();
      const Tree first = slicer.slice(target, bias);
      ASSERT_EQ(ids(first), range(0, rest));
      const Count further{std::max(target.value, counts(random))};
      const std::size_t rest2 = model_rest(f.count_ends, further, bias);
      const Tree second = slicer.slice(further, bias);
      ASSERT_EQ(ids(second), range(rest, rest2));
      ASSERT_EQ(slicer.item() ? slicer.item()->id : n, rest2);

      auto forward = f.tree.cursor<Count>();
      forward.seek_forward(target, bias);
      forward.seek_forward(further, bias);
      ASSERT_EQ(forward.item() ? forward.item()->id : n, rest2);

      auto summing = f.tree.cursor<Count>();
      ASSERT_EQ(summing.summary<Count>(target, bias).value, rest);

      // By height, tracking the count as the block list does.
      const Height h{round % 17 == 0 ? std::nan("") : heights(random)};
      const std::size_t hrest = model_rest(f.height_ends, h, bias);
      auto by_height = f.tree.cursor<Pair<Height, Count>>();
      const bool hexact = by_height.seek(h, bias);
      ASSERT_EQ(by_height.item() ? by_height.item()->id : n, hrest) << h.value;
      ASSERT_EQ(by_height.position().second.value, hrest);
      const Height hstart{hrest == 0 ? 0.0 : f.height_ends[hrest - 1].value};
      const Height hend = hrest == n ? hstart : bias == Bias::Left ? f.height_ends[hrest] : hstart;
      ASSERT_EQ(hexact, h == hend) << h.value;
      auto hslicer = f.tree.cursor<Pair<Height, Count>>();
      ASSERT_EQ(ids(hslicer.slice(h, bias)), range(0, hrest));
    }
  }
}

TEST(SumTreeCursor, SeekSliceAndSummaryMatchAVectorModel) {
  std::mt19937 random(27);
  for (const std::size_t n : {0u, 1u, 12u, 13u, 145u, 1'729u, 20'000u}) {
    for (const bool nan : {false, true}) {
      SCOPED_TRACE(testing::Message() << n << " items" << (nan ? " with NaN heights" : ""));
      const Fixture f(n, random, nan);
      check_seeks(f, random, 200);
    }
  }
}

TEST(SumTreeCursor, AMillionItems) {
  std::mt19937 random(1'000'000);
  const Fixture f(1'000'000, random, true);
  check_seeks(f, random, 8);
  // The empty tree: the first seek leaves nothing on the stack and `next` keeps the end.
  const Tree empty;
  auto cursor = empty.cursor<Count>();
  EXPECT_TRUE(cursor.seek(Count{0}, Bias::Right));
  EXPECT_FALSE(cursor.seek(Count{1}, Bias::Left));
  EXPECT_TRUE(cursor.at_end());
  cursor.next();
  EXPECT_TRUE(cursor.at_end());
  EXPECT_EQ(cursor.item(), nullptr);
}

}  // namespace
