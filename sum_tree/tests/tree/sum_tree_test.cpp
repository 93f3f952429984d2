#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <vector>

#include "lib.h"

namespace {

using sum_tree::Bias;
using sum_tree::Pair;

struct Summary {
  std::uint64_t items = 0;
  double height = 0;
  std::uint64_t blocks = 0;
  Summary& operator+=(const Summary& other) {
    items += other.items;
    height += other.height;
    blocks += other.blocks;
    return *this;
  }
  bool operator==(const Summary&) const = default;
};

struct Count {
  std::uint64_t value = 0;
  void add_summary(const Summary& s) { value += s.items; }
  auto operator<=>(const Count&) const = default;
};
struct Blocks {
  std::uint64_t value = 0;
  void add_summary(const Summary& s) { value += s.blocks; }
  auto operator<=>(const Blocks&) const = default;
};
struct Height {
  double value = 0;
  void add_summary(const Summary& s) { value += s.height; }
  auto operator<=>(const Height&) const = default;
};

struct Item {
  using Summary = ::Summary;
  int id = 0;
  double height = 0;
  bool block = true;
  Summary summary() const { return {1, height, block ? 1u : 0u}; }
  bool operator==(const Item&) const = default;
};

using Tree = sum_tree::Tree<Item>;

Tree tree_of(const std::vector<Item>& items) {
  Tree tree;
  for (const Item& item : items) tree.push(item);
  return tree;
}

// Checks every node's summary against the sum of its entries, and equal child heights.
void check_invariants(const sum_tree::Node<Item>& node) {
  Summary sum;
  for (std::size_t i = 0; i < node.count; ++i) {
    sum += node.summaries[i];
    if (node.is_leaf()) {
      EXPECT_EQ(node.summaries[i], node.item(i).summary());
    } else {
      EXPECT_EQ(node.child(i).height + 1, node.height);
      EXPECT_EQ(node.summaries[i], node.child(i).summary);
      check_invariants(node.child(i));
    }
  }
  EXPECT_LE(node.count, sum_tree::NODE_CAPACITY);
  EXPECT_EQ(node.stale, 0);
  EXPECT_EQ(sum, node.summary);
}

// The plain-vector model of a seek: the first item whose end passes the rule, and the
// position (sum of the items before it).
template <class Value>
std::pair<std::size_t, Summary> model_seek(const std::vector<Item>& items, Value target, Bias bias,
                                           Value (*of)(const Summary&)) {
  Summary before;
  for (std::size_t i = 0; i < items.size(); ++i) {
    Summary end = before;
    end += items[i].summary();
    const Value e = of(end);
    const bool passed = target > e || (target == e && bias == Bias::Right);
    if (!passed) return {i, before};
    before = end;
  }
  return {items.size(), before};
}

template <class D>
void expect_seek(const Tree& tree, const std::vector<Item>& items, D target, Bias bias,
                 decltype(D{}.value) (*of)(const Summary&)) {
  auto cursor = tree.cursor<Pair<D, Summary>>();
  cursor.seek(target, bias);
  auto [index, before] = model_seek(items, target.value, bias, of);
  if (index == items.size()) {
    EXPECT_EQ(cursor.item(), nullptr);
    EXPECT_TRUE(cursor.at_end());
  } else {
    ASSERT_NE(cursor.item(), nullptr);
    EXPECT_EQ(cursor.item()->id, items[index].id);
  }
  EXPECT_EQ(cursor.position().second, before);
}

TEST(SumTree, RandomEditsMatchAVectorModel) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    std::vector<Item> model;
    Tree tree;
    int next_id = 0;
    const int operations = 1 + static_cast<int>(random() % 400);
    for (int op = 0; op < operations; ++op) {
      const auto make = [&] {
        // Quarter-line heights keep the sums exact; zero heights test boundaries.
        return Item{next_id++, static_cast<double>(random() % 5) * 0.25, random() % 3 != 0};
      };
      switch (random() % 5) {
        case 0:
        case 1: {
          Item item = make();
          tree.push(item);
          model.push_back(item);
          break;
        }
        case 2: {  // Append a whole tree.
          std::vector<Item> more(random() % 30);
          for (Item& item : more) item = make();
          tree.append(tree_of(more));
          model.insert(model.end(), more.begin(), more.end());
          break;
        }
        case 4: {  // Change item n in place; the old tree keeps its items.
          if (model.empty()) break;
          const std::size_t n = random() % model.size();
          const Tree before = tree;
          const std::vector<Item> old_items = model;
          Item item = make();
          ASSERT_TRUE(tree.update_item<Count>(Count{n + 1}, [&](Item& at) { at = item; }));
          model[n] = item;
          EXPECT_EQ(before.items(), old_items) << "an edit must not change the old tree";
          break;
        }
        case 3: {  // Replace item n by slicing.
          if (model.empty()) break;
          const std::size_t n = random() % model.size();
          const Tree before = tree;
          auto cursor = tree.cursor<Count>();
          Tree edited = cursor.slice(Count{n}, Bias::Right);
          Item item = make();
          edited.push(item);
          cursor.next();
          edited.append(cursor.suffix());
          tree = edited;
          const std::vector<Item> old_items = model;
          model[n] = item;
          EXPECT_EQ(before.items(), old_items) << "an edit must not change the old tree";
          break;
        }
      }
    }
    ASSERT_EQ(tree.items(), model);
    check_invariants(tree.root());
    EXPECT_EQ(tree.summary().items, model.size());

    for (int probe = 0; probe < 30; ++probe) {
      const Bias bias = random() % 2 ? Bias::Left : Bias::Right;
      const std::uint64_t n = random() % (model.size() + 2);
      expect_seek(tree, model, Count{n}, bias, [](const Summary& s) { return s.items; });
      expect_seek(tree, model, Blocks{n}, bias, [](const Summary& s) { return s.blocks; });
      const double h = static_cast<double>(random() % (4 * model.size() + 4)) * 0.25;
      expect_seek(tree, model, Height{h}, bias, [](const Summary& s) { return s.height; });
    }

    // Walking forwards and backwards visits every item in order.
    std::vector<int> forward;
    auto walk = tree.cursor<Count>();
    for (const Item& item : walk) forward.push_back(item.id);
    std::vector<int> backward;
    auto back = tree.cursor<Pair<Height, Blocks>>();
    back.last();
    for (; back.item() != nullptr; back.prev()) {
      backward.push_back(back.item()->id);
      Summary before;
      for (std::size_t i = 0; model[i].id != back.item()->id; ++i) before += model[i].summary();
      EXPECT_EQ(back.position().first.value, before.height);
      EXPECT_EQ(back.position().second.value, before.blocks);
    }
    std::reverse(backward.begin(), backward.end());
    std::vector<int> ids;
    for (const Item& item : model) ids.push_back(item.id);
    EXPECT_EQ(forward, ids);
    EXPECT_EQ(backward, ids);

    // A slice and its suffix split the items exactly.
    const std::size_t n = random() % (model.size() + 1);
    auto cursor = tree.cursor<Count>();
    Tree head = cursor.slice(Count{n}, Bias::Right);
    Tree tail = cursor.suffix();
    EXPECT_EQ(head.summary().items, n);
    std::vector<Item> joined = head.items();
    for (const Item& item : tail.items()) joined.push_back(item);
    EXPECT_EQ(joined, model);
    check_invariants(head.root());
    check_invariants(tail.root());
  }
}

std::vector<int> leaf_counts(const sum_tree::Node<Item>& node) {
  if (node.is_leaf()) return {node.count};
  std::vector<int> counts;
  for (const auto& child : node.child_trees()) {
    for (int n : leaf_counts(*child)) counts.push_back(n);
  }
  return counts;
}

std::vector<Item> numbered(int count, int first = 0) {
  std::vector<Item> items;
  for (int i = 0; i < count; ++i) items.push_back(Item{first + i, 1, true});
  return items;
}

TEST(SumTree, OverflowSplitsIntoHalvesTheLeftOneLarger) {
  Tree tree;
  EXPECT_EQ(tree.last(), nullptr);
  for (int i = 0; i < 12; ++i) tree.push(Item{i, 1, true});
  ASSERT_EQ(tree.height(), 0);
  tree.push(Item{12, 1, true});
  ASSERT_EQ(tree.height(), 1);
  EXPECT_EQ(leaf_counts(tree.root()), (std::vector<int>{7, 6}));
  EXPECT_EQ(tree.last()->id, 12);

  // Leaf joins: 12 + 1 split 7/6, 12 + 12 stay apart, 6 + 6 merge into one leaf.
  struct Case {
    int left, right;
    std::vector<int> leaves;
  };
  const Case joins[] = {{12, 1, {7, 6}}, {12, 12, {12, 12}}, {6, 6, {12}}, {0, 5, {5}}, {5, 0, {5}}};
  for (const Case& c : joins) {
    SCOPED_TRACE(testing::Message() << c.left << " + " << c.right);
    Tree left = tree_of(numbered(c.left));
    left.push_tree(tree_of(numbered(c.right, c.left)));
    EXPECT_EQ(leaf_counts(left.root()), c.leaves);
    EXPECT_EQ(left.items(), numbered(c.left + c.right));
    check_invariants(left.root());
  }

  // Extending an empty tree, by item count.
  const std::pair<int, std::vector<int>> extends[] = {
      {12, {12}}, {13, {7, 6}}, {20, {10, 10}}, {24, {12, 12}}, {25, {12, 7, 6}}, {30, {12, 12, 6}}};
  for (const auto& [count, leaves] : extends) {
    SCOPED_TRACE(count);
    Tree extended;
    extended.extend(numbered(count));
    EXPECT_EQ(leaf_counts(extended.root()), leaves);
    EXPECT_EQ(extended.items(), numbered(count));
  }
}

TEST(SumTree, AppendingATreeOneLevelLowerAddsOrMergesIt) {
  Tree tree;
  tree.extend(numbered(24));  // Root of height 1 over two full leaves.
  Tree full = tree;
  full.push_tree(tree_of(numbered(6, 24)));  // Not underflowing: a child of its own.
  EXPECT_EQ(leaf_counts(full.root()), (std::vector<int>{12, 12, 6}));
  Tree merged = tree;
  merged.push_tree(tree_of(numbered(5, 24)));  // Underflowing: merged into the last leaf.
  EXPECT_EQ(leaf_counts(merged.root()), (std::vector<int>{12, 9, 8}));
  EXPECT_EQ(tree.items(), numbered(24)) << "appending to a clone must not change the tree";

  // A root of 12 children that takes a 13th splits 7/6 and the tree grows a level.
  Tree wide;
  for (int i = 0; i < 12; ++i) wide.push_tree(tree_of(numbered(12, 12 * i)));
  ASSERT_EQ(wide.height(), 1);
  ASSERT_EQ(wide.root().count, 12);
  wide.push_tree(tree_of(numbered(12, 144)));
  ASSERT_EQ(wide.height(), 2);
  EXPECT_EQ(wide.root().child(0).count, 7);
  EXPECT_EQ(wide.root().child(1).count, 6);
  EXPECT_EQ(wide.items(), numbered(156));
  check_invariants(wide.root());
}

TEST(SumTreeDeathTest, NodeAccessorsOfTheWrongVariantStop) {
  const Tree leaf = tree_of(numbered(2));
  EXPECT_DEATH(leaf.root().child_trees(), "Leaf nodes have no child trees");
  Tree internal;
  internal.extend(numbered(30));
  EXPECT_DEATH(internal.root().items(), "Internal nodes have no items");
}

TEST(SumTree, HeightSeekBoundariesAndClamping) {
  const Tree tree = tree_of({{0, 2, true}, {1, 0, true}, {2, 3, true}});
  auto cursor = tree.cursor<Pair<Height, Summary>>();
  struct Case {
    double height;
    Bias bias;
    bool clamp;
    int expected_id;  // -1: at the end
    double position;
    bool exact;
  };
  const Case cases[] = {
      {2, Bias::Right, false, 2, 2, true},   // A boundary belongs to the item starting there.
      {2, Bias::Left, false, 0, 0, true},    // ...or, biased left, to the one ending there.
      {0, Bias::Left, false, 0, 0, false},
      {9, Bias::Left, false, -1, 5, false},
      {9, Bias::Left, true, 2, 2, false},  // Clamped: the last item, not an exact match.
      {9, Bias::Right, true, -1, 5, false},
      {5, Bias::Right, false, -1, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << (c.bias == Bias::Left ? " left" : " right")
                                    << (c.clamp ? " clamped" : ""));
    EXPECT_EQ(cursor.seek(Height{c.height}, c.bias, c.clamp), c.exact);
    if (c.expected_id < 0) {
      EXPECT_EQ(cursor.item(), nullptr);
    } else {
      ASSERT_NE(cursor.item(), nullptr);
      EXPECT_EQ(cursor.item()->id, c.expected_id);
    }
    EXPECT_EQ(cursor.position().first.value, c.position);
  }
}

TEST(SumTree, EmptyTreeAndEndsOfTheSequence) {
  const Tree empty;
  auto cursor = empty.cursor<Count>();
  EXPECT_FALSE(cursor.seek(Count{0}, Bias::Left) && cursor.item() != nullptr);
  EXPECT_TRUE(cursor.at_end());
  EXPECT_EQ(cursor.position().value, 0u);
  EXPECT_EQ(cursor.item(), nullptr);

  const Tree tree = tree_of({{0, 1, false}, {1, 1, true}, {2, 1, true}});
  auto blocks = tree.cursor<Pair<Blocks, Summary>>();
  blocks.seek(Blocks{0}, Bias::Right);
  ASSERT_NE(blocks.item(), nullptr);
  EXPECT_EQ(blocks.item()->id, 1);  // The gap before the first block is passed over.
  EXPECT_EQ(blocks.position().second.height, 1);

  auto count = tree.cursor<Count>();
  EXPECT_TRUE(count.seek(Count{3}, Bias::Right));
  EXPECT_EQ(count.item(), nullptr);
  EXPECT_TRUE(count.seek(Count{3}, Bias::Left));
  ASSERT_NE(count.item(), nullptr);
  EXPECT_EQ(count.item()->id, 2);

  count.seek(Count{0}, Bias::Right);
  count.prev();
  EXPECT_EQ(count.item(), nullptr);
  count.prev();
  EXPECT_EQ(count.item(), nullptr);
  EXPECT_FALSE(count.at_end());
}

// Heights summed one by one can round below the stored subtree sum; a descent must still land
// on an item rather than fall off the end of the subtree it chose.
TEST(SumTree, FloatingPointHeightsNeverLoseTheLastItem) {
  Tree tree;
  for (int i = 0; i < 5000; ++i) tree.push(Item{i, 0.1, true});
  auto cursor = tree.cursor<Pair<Height, Count>>();
  for (int i = 0; i < 5000; i += 7) {
    cursor.seek(Height{tree.summary().height * i / 5000.0}, Bias::Right);
    ASSERT_NE(cursor.item(), nullptr) << i;
  }
  // Scrolling to the very bottom clamps, so rounding cannot push it past the last item.
  cursor.seek(Height{tree.summary().height}, Bias::Left, /*clamp_to_extent=*/true);
  ASSERT_NE(cursor.item(), nullptr);
  EXPECT_EQ(cursor.item()->id, 4999);
}

}  // namespace

namespace {

TEST(SumTreeCursor, ZeroWidthItemsSeekForwardSummaryAndPrevItem) {
  const Tree tree = tree_of({{0, 3, true}, {1, 0, true}, {2, 0, true}, {3, 2, true}});
  auto cursor = tree.cursor<Pair<Height, Count>>();
  EXPECT_TRUE(cursor.seek(Height{3}, Bias::Left));
  EXPECT_EQ(cursor.item()->id, 0);
  EXPECT_EQ(cursor.prev_item(), nullptr);
  EXPECT_TRUE(cursor.seek(Height{3}, Bias::Right));
  EXPECT_EQ(cursor.item()->id, 3);
  EXPECT_EQ(cursor.position().second.value, 3u);
  EXPECT_EQ(cursor.prev_item()->id, 2);

  // A forward seek never moves back, and a slice to an earlier target is empty.
  cursor.seek_forward(Height{1}, Bias::Right);
  EXPECT_EQ(cursor.item()->id, 3);
  EXPECT_TRUE(cursor.slice(Height{1}, Bias::Right).is_empty());
  EXPECT_FALSE(cursor.seek(Height{9}, Bias::Right));
  EXPECT_TRUE(cursor.at_end());
  EXPECT_EQ(cursor.prev_item()->id, 3);

  // A summary seek sums the passed items in another dimension.
  auto counting = tree.cursor<Height>();
  EXPECT_EQ(counting.summary<Count>(Height{3}, Bias::Left).value, 0u);
  counting.reset();
  EXPECT_EQ(counting.summary<Count>(Height{3}, Bias::Right).value, 3u);
  EXPECT_EQ(counting.summary<Count>(Height{5}, Bias::Right).value, 1u);

  // prev_item across a leaf boundary: the last item of the previous leaf.
  Tree big;
  big.extend(numbered(40));
  auto walk = big.cursor<Count>();
  for (std::uint64_t n : {12u, 13u, 25u, 39u}) {
    walk.seek(Count{n}, Bias::Right);
    ASSERT_NE(walk.prev_item(), nullptr);
    EXPECT_EQ(walk.prev_item()->id, static_cast<int>(n) - 1);
  }
  walk.seek(Count{0}, Bias::Right);
  EXPECT_EQ(walk.prev_item(), nullptr);
}

// Replacing one item by up to six in place matches the vector model, splits full nodes up to a
// new root, and leaves a shared copy of the old tree as it was; so does changing an item
// outside its summary.
TEST(SumTree, ReplaceItemInPlaceMatchesAVectorModelAndKeepsCopies) {
  std::mt19937 random(16);
  std::vector<Item> model;
  for (int i = 0; i < 30; ++i) model.push_back(Item{i, 1.0, true});
  Tree tree = tree_of(model);
  int next_id = 1000;
  for (int step = 0; step < 3000; ++step) {
    const Tree copy = tree;
    const std::vector<Item> old_model = model;
    const std::size_t at = random() % model.size();
    std::vector<Item> items;
    for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n) items.push_back(Item{next_id++, 1.0, random() % 4 != 0});
    // The item whose end reaches at + 1 items is the one at index `at`.
    ASSERT_TRUE(tree.replace_item<Count>(Count{at + 1}, items));
    model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), items.begin(), items.end());
    if (step % 100 == 0) {
      ASSERT_EQ(tree.items(), model);
      ASSERT_EQ(copy.items(), old_model);
      check_invariants(tree.root());
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_EQ(tree.items(), model);
  EXPECT_GE(tree.height(), 3);
  EXPECT_FALSE(tree.replace_item<Count>(Count{model.size() + 1}, std::vector<Item>{Item{}}));

  // A change outside the summary, in place, on a tree another copy shares.
  const Tree copy = tree;
  ASSERT_TRUE(tree.update_item_keeping_summary<Count>(Count{5}, [](Item& item) { item.id = -1; }));
  EXPECT_EQ(tree.items()[4].id, -1);
  EXPECT_EQ(copy.items()[4].id, model[4].id);
  check_invariants(tree.root());
}

// Rows of deferred replacements: seeks by the grown dimension stay exact during the row, a copy
// taken before it keeps the old items, and after the refresh every summary is the sum below it.
TEST(SumTree, DeferredReplacementsMatchAVectorModelOnceRefreshed) {
  std::mt19937 random(23);
  std::vector<Item> model;
  for (int i = 0; i < 40; ++i) model.push_back(Item{i, 1.0, true});
  Tree tree = tree_of(model);
  int next_id = 1000;
  for (int row = 0; row < 40; ++row) {
    const Tree copy = tree;
    const std::vector<Item> old_model = model;
    for (int step = 0; step < 60; ++step) {
      const std::size_t at = random() % model.size();
      std::vector<Item> items;
      for (int n = 1 + static_cast<int>(random() % 6); n > 0; --n) {
        items.push_back(Item{next_id++, static_cast<double>(random() % 3), random() % 4 != 0});
      }
      const std::uint64_t grown = items.size() - 1;
      ASSERT_TRUE(tree.replace_item_deferred<Count>(Count{at + 1}, std::span<Item>(items),
                                                    [grown](Summary& summary) { summary.items += grown; }));
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), items.begin(), items.end());
      ASSERT_EQ(tree.summary().items, model.size());
      const std::size_t probe = random() % model.size();
      auto cursor = tree.cursor<Count>();
      cursor.seek(Count{probe}, Bias::Right);
      ASSERT_NE(cursor.item(), nullptr);
      ASSERT_EQ(cursor.item()->id, model[probe].id);
    }
    tree.refresh_summaries();
    check_invariants(tree.root());
    ASSERT_EQ(tree.items(), model);
    ASSERT_EQ(copy.items(), old_model);
    check_invariants(copy.root());
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GE(tree.height(), 3);
}

// Items moved in with their summaries given make the tree extending with them makes.
TEST(SumTree, ExtendWithGivenSummariesBuildsWhatExtendBuilds) {
  for (const int n : {0, 1, 12, 13, 200}) {
    std::vector<Item> items;
    for (int i = 0; i < n; ++i) items.push_back(Item{i, 1.0 + i % 3, i % 5 != 0});
    Tree expected = tree_of({Item{-1, 1.0, true}});
    expected.extend(items);
    std::vector<Summary> summaries;
    for (const Item& item : items) summaries.push_back(item.summary());
    Tree tree = tree_of({Item{-1, 1.0, true}});
    std::vector<Item> moved = items;
    tree.extend_summarized(moved, summaries);
    EXPECT_EQ(tree.items(), expected.items());
    EXPECT_EQ(tree.summary(), expected.summary());
    check_invariants(tree.root());
  }
}

}  // namespace
