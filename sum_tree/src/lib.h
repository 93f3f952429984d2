// A persistent B-tree whose nodes store the sum (the summary) of the items below them.
//
// Contract:
// - `Tree<T>` is a value: a shared pointer to an immutable root. Cloning is a reference-count
//   increment; `push` and `append` copy every node they touch whose count is above one first,
//   so other holders of the old root keep seeing the old items.
// - `T` is a plain, copyable, default-constructible value with `using Summary = ...` and
//   `Summary summary() const`. A summary is default-constructed as the empty sum and adds with
//   `+=`.
// - Nodes hold at most 2 * TREE_BASE entries; every overflow is split into halves (the left one
//   the larger) before it is stored, so no split leaves a node below TREE_BASE entries. Only the
//   empty tree is an empty leaf, and only nodes on the right edge may underflow.
// - `extend` fills whole leaves before it appends them, so bulk-built trees have full leaves.
// - Trees may be cloned and dropped on any thread (atomic counts); a tree value and its cursors
//   are used by one thread at a time.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace sum_tree {

namespace detail {
// A violated tree invariant: stops the program with the message.
[[noreturn]] void invariant_failed(std::string_view message);
}  // namespace detail

inline constexpr std::size_t TREE_BASE = 6;
inline constexpr std::size_t NODE_CAPACITY = 2 * TREE_BASE;
// The most levels a tree is descended through: the length of every path kept on the stack.
inline constexpr std::size_t MAX_DEPTH = 16;

template <class T>
concept Item = std::copyable<T> && std::default_initializable<T> && requires(const T& item) {
  typename T::Summary;
  { item.summary() } -> std::same_as<typename T::Summary>;
};

// A quantity a cursor can be positioned by. It starts at zero and grows by the summaries of the
// items it passes. The summary type itself is a dimension (it adds with `+=`).
template <class D, class S>
concept Dimension = std::regular<D> && (std::same_as<D, S> || requires(D& d, const S& s) {
                      d.add_summary(s);
                    });

template <class S, class D>
void add_summary(D& dimension, const S& summary) {
  if constexpr (std::same_as<D, S>) {
    dimension += summary;
  } else {
    dimension.add_summary(summary);
  }
}

// The sum of a node's entries. A summary type can offer `static S sum(std::span<const S>)` when
// adding the entries one by one does needless work (copying a rightmost key at every step, say).
template <class S>
S sum_of(std::span<const S> parts) {
  if constexpr (requires { { S::sum(parts) } -> std::same_as<S>; }) {
    return S::sum(parts);
  } else {
    S total{};
    for (const S& part : parts) total += part;
    return total;
  }
}

// A position made of two dimensions: both accumulate, seeking compares the first only.
template <class A, class B>
struct Pair {
  A first{};
  B second{};

  template <class S>
  void add_summary(const S& summary) {
    sum_tree::add_summary(first, summary);
    sum_tree::add_summary(second, summary);
  }
  bool operator==(const Pair&) const = default;
};

template <class D>
struct SeekDimension {
  using type = D;
  static const D& of(const D& position) { return position; }
};
template <class A, class B>
struct SeekDimension<Pair<A, B>> {
  using type = A;
  static const A& of(const Pair<A, B>& position) { return position.first; }
};

enum class Bias : std::uint8_t { Left, Right };

template <Item T>
struct Node;
template <Item T, class D>
class Cursor;

template <Item T>
class Tree {
 public:
  using Summary = typename T::Summary;

  Tree();
  static Tree from_item(T item);
  // A new internal node over 1 to NODE_CAPACITY trees of equal height.
  static Tree from_child_trees(std::span<const Tree> children);

  void push(T item);
  // Appends every item of the range in order, one full leaf at a time.
  template <class Range>
  void extend(Range&& items);
  // As `extend`, moving the items in, with the summary of each given: a caller that derives an
  // item from another one can derive its summary too instead of computing it again.
  void extend_summarized(std::span<T> items, std::span<Summary> summaries);
  // Appends all of `other`'s items; its nodes are shared, not copied.
  void push_tree(Tree other);
  // The block list's name for push_tree.
  void append(Tree other) { push_tree(std::move(other)); }

  // Changes in place the first item whose end in dimension `D` reaches `target` (what a seek
  // with Bias::Left selects), copying only the shared nodes on its path, and brings the
  // summaries above it up to date. Same result as slicing, pushing the changed item and
  // appending the suffix, without rebuilding the path. False when no item reaches the target.
  template <class D, class F>
  bool update_item(const typename SeekDimension<D>::type& target, F&& change);
  // As `update_item`, for a change that leaves the item's summary as it was: nothing above the
  // item is recomputed.
  template <class D, class F>
  bool update_item_keeping_summary(const typename SeekDimension<D>::type& target, F&& change);
  // Replaces in place the item `update_item` would select by 1 to TREE_BASE `items`, copying
  // only the shared nodes on its path and splitting the nodes that overflow, as pushing does.
  // False, with the tree unchanged, when no item reaches the target.
  template <class D>
  bool replace_item(const typename SeekDimension<D>::type& target, std::span<const T> items) {
    return replace_item_from<D>(target, items, static_cast<const NoGrow*>(nullptr));
  }
  // As `replace_item`, moving the items in.
  template <class D>
  bool replace_item_moving(const typename SeekDimension<D>::type& target, std::span<T> items) {
    return replace_item_from<D>(target, items, static_cast<const NoGrow*>(nullptr));
  }
  // As `replace_item_moving` for one of many replacements in a row: the summaries above the
  // leaf are only brought forward by `grow(summary)`, which must keep exact every dimension the
  // row seeks by, and are marked to be recomputed by `refresh_summaries` once the row is done.
  // Until then the tree is sought only by those dimensions, changed only this way, and not
  // copied.
  template <class D, class Grow>
  bool replace_item_deferred(const typename SeekDimension<D>::type& target, std::span<T> items, const Grow& grow) {
    return replace_item_from<D>(target, items, &grow);
  }
  // As `replace_item_moving` and `replace_item_deferred`, for the item a cursor over this tree
  // stands on: the cursor's path is taken instead of a second descent. The tree must not have
  // changed since the cursor's seek. False, with the tree unchanged, when the cursor is on no item.
  template <class D>
  bool replace_item_moving_at(const Cursor<T, D>& cursor, std::span<T> items) {
    return replace_at(cursor, items, static_cast<const NoGrow*>(nullptr));
  }
  template <class D, class Grow>
  bool replace_item_deferred_at(const Cursor<T, D>& cursor, std::span<T> items, const Grow& grow) {
    return replace_at(cursor, items, &grow);
  }
  // Recomputes the summaries `replace_item_deferred` left behind; nothing to do without any.
  void refresh_summaries() {
    if (root_->stale != 0) refresh(*root_);
  }

  const Summary& summary() const;
  // The last item, or null for the empty tree.
  const T* last() const;
  // 0 for a leaf.
  std::uint8_t height() const;
  bool is_empty() const;

  template <class D>
  Cursor<T, D> cursor() const {
    return Cursor<T, D>(*this);
  }

  // Every item in order; a convenience for callers that need the whole sequence.
  std::vector<T> items() const;

  const Node<T>& root() const { return *root_; }

 private:
  explicit Tree(std::shared_ptr<Node<T>> root) : root_(std::move(root)) {}
  template <Item, class>
  friend class Cursor;
  Node<T>& make_unique();
  // Appends `other` below this root; returns the node split off when this root overflowed.
  std::optional<Tree> push_tree_recursive(Tree other);
  static Tree leaf_of(std::span<const T> items, std::span<const Summary> summaries);
  struct NoGrow {
    void operator()(Summary&) const {}
  };
  // `U` is `T` to move the items in, `const T` to copy them; `grow` is null to recompute the
  // summaries above the leaf at once.
  template <class D, class U, class Grow>
  bool replace_item_from(const typename SeekDimension<D>::type& target, std::span<U> items, const Grow* grow);
  template <class D, class Grow>
  bool replace_at(const Cursor<T, D>& cursor, std::span<T> items, const Grow* grow);
  // The replacement once the path to the item is known: the entry index at each depth.
  template <class U, class Grow>
  bool replace_along(const std::array<std::size_t, MAX_DEPTH>& indices, std::size_t depth, std::span<U> items,
                     const Grow* grow);
  static void refresh(Node<T>& node);

  std::shared_ptr<Node<T>> root_;
};

template <Item T>
struct Node {
  using Summary = typename T::Summary;
  using Items = std::array<T, NODE_CAPACITY>;
  using Ptr = std::shared_ptr<Node>;
  // Children are bare pointers to nodes (null when unused), so an internal node costs no
  // allocation per empty slot.
  using Children = std::array<Ptr, NODE_CAPACITY>;

  std::uint8_t height = 0;
  std::uint8_t count = 0;
  // Entries of an internal node whose summaries lag behind their child (and so does `summary`)
  // while a row of deferred replacements runs; clear otherwise.
  std::uint16_t stale = 0;
  Summary summary{};
  std::array<Summary, NODE_CAPACITY> summaries{};

  // The height tells which member is live: a tag of its own would sit past the entries, one
  // more cache line for every node a seek passes.
  union Entries {
    Items items;
    Children children;
    Entries() {}
    ~Entries() {}
  } entries;

  explicit Node(std::uint8_t node_height = 0) : height(node_height) {
    if (is_leaf()) {
      std::construct_at(&entries.items);
    } else {
      std::construct_at(&entries.children);
    }
  }
  Node(const Node& other)
      : height(other.height), count(other.count), stale(other.stale), summary(other.summary), summaries(other.summaries) {
    if (is_leaf()) {
      std::construct_at(&entries.items, other.entries.items);
    } else {
      std::construct_at(&entries.children, other.entries.children);
    }
  }
  Node& operator=(const Node&) = delete;
  ~Node() {
    if (is_leaf()) {
      std::destroy_at(&entries.items);
    } else {
      std::destroy_at(&entries.children);
    }
  }

  bool is_leaf() const { return height == 0; }
  bool is_underflowing() const { return count < TREE_BASE; }
  std::span<const T> items() const {
    if (!is_leaf()) detail::invariant_failed("Internal nodes have no items");
    return {entries.items.data(), count};
  }
  std::span<const Ptr> child_trees() const {
    if (is_leaf()) detail::invariant_failed("Leaf nodes have no child trees");
    return {entries.children.data(), count};
  }
  const T& item(std::size_t i) const { return entries.items[i]; }
  const Ptr& child_ptr(std::size_t i) const { return entries.children[i]; }
  const Node& child(std::size_t i) const { return *child_ptr(i); }
  T& item(std::size_t i) { return entries.items[i]; }
  Ptr& child_ptr(std::size_t i) { return entries.children[i]; }

  static std::shared_ptr<Node> leaf() { return std::make_shared<Node>(); }
  static std::shared_ptr<Node> internal(std::uint8_t height) { return std::make_shared<Node>(height); }
};

// The index of the first entry of `node` that reaches `target` (its count when none does), with
// `position` moved past the entries before it: one step of a descent by a dimension.
template <class D, class T>
std::size_t entry_reaching(const Node<T>& node, const typename SeekDimension<D>::type& target, D& position) {
  std::size_t k = 0;
  for (; k < node.count; ++k) {
    D end = position;
    add_summary(end, node.summaries[k]);
    if (!(target > SeekDimension<D>::of(end))) break;
    position = end;
  }
  return k;
}

// ---- Tree, out of the class so Node is complete ----

template <Item T>
Tree<T>::Tree() : root_(Node<T>::leaf()) {}

template <Item T>
Tree<T> Tree<T>::from_item(T item) {
  Tree tree;
  tree.push(std::move(item));
  return tree;
}

template <Item T>
Tree<T> Tree<T>::from_child_trees(std::span<const Tree> children) {
  if (children.empty()) detail::invariant_failed("from_child_trees of no children");
  if (children.size() > NODE_CAPACITY) detail::invariant_failed("more than 12 children in a node");
  auto node = Node<T>::internal(static_cast<std::uint8_t>(children.front().height() + 1));
  for (const Tree& child : children) {
    node->summaries[node->count] = child.summary();
    node->summary += child.summary();
    node->child_ptr(node->count) = child.root_;
    ++node->count;
  }
  return Tree(std::move(node));
}

template <Item T>
Tree<T> Tree<T>::leaf_of(std::span<const T> items, std::span<const Summary> summaries) {
  auto node = Node<T>::leaf();
  for (std::size_t i = 0; i < items.size(); ++i) {
    node->item(i) = items[i];
    node->summaries[i] = summaries[i];
    node->summary += summaries[i];
  }
  node->count = static_cast<std::uint8_t>(items.size());
  return Tree(std::move(node));
}

template <Item T>
void Tree<T>::push(T item) {
  Summary summary = item.summary();
  // A one-item leaf always merges into the last leaf when that has room: do it in place, with
  // the item's summary added along the right edge, instead of building a node to merge.
  std::array<Node<T>*, MAX_DEPTH> path{};
  std::size_t depth = 0;
  Node<T>* node = &make_unique();
  while (!node->is_leaf() && depth < path.size()) {
    path[depth++] = node;
    typename Node<T>::Ptr& last = node->child_ptr(node->count - 1);
    if (last.use_count() != 1) last = std::make_shared<Node<T>>(*last);
    node = last.get();
  }
  if (node->is_leaf() && node->count < NODE_CAPACITY) {
    node->item(node->count) = std::move(item);
    node->summaries[node->count] = summary;
    node->summary += summary;
    ++node->count;
    for (std::size_t d = 0; d < depth; ++d) {
      path[d]->summaries[path[d]->count - 1] += summary;
      path[d]->summary += summary;
    }
    return;
  }
  push_tree(leaf_of(std::span<const T>(&item, 1), std::span<const Summary>(&summary, 1)));
}

template <Item T>
template <class Range>
void Tree<T>::extend(Range&& items) {
  std::shared_ptr<Node<T>> leaf;
  for (auto&& item : items) {
    if (leaf && leaf->count == NODE_CAPACITY) push_tree(Tree(std::move(leaf)));
    if (!leaf) leaf = Node<T>::leaf();
    const std::uint8_t i = leaf->count;
    leaf->item(i) = std::forward<decltype(item)>(item);
    leaf->summaries[i] = leaf->item(i).summary();
    leaf->summary += leaf->summaries[i];
    ++leaf->count;
  }
  if (leaf) push_tree(Tree(std::move(leaf)));
}

template <Item T>
void Tree<T>::extend_summarized(std::span<T> items, std::span<Summary> summaries) {
  if (items.size() != summaries.size()) detail::invariant_failed("extend_summarized: one summary per item");
  for (std::size_t at = 0; at < items.size(); at += NODE_CAPACITY) {
    auto leaf = Node<T>::leaf();
    const std::size_t n = std::min(NODE_CAPACITY, items.size() - at);
    for (std::size_t i = 0; i < n; ++i) {
      leaf->item(i) = std::move(items[at + i]);
      leaf->summaries[i] = std::move(summaries[at + i]);
    }
    leaf->count = static_cast<std::uint8_t>(n);
    leaf->summary = sum_of<Summary>({leaf->summaries.data(), n});
    push_tree(Tree(std::move(leaf)));
  }
}

template <Item T>
void Tree<T>::push_tree(Tree other) {
  const Node<T>& theirs = *other.root_;
  if (theirs.is_leaf() && theirs.count == 0) return;
  if (!theirs.is_leaf() && height() < theirs.height) {
    for (std::size_t i = 0; i < theirs.count; ++i) push_tree(Tree(theirs.child_ptr(i)));
    return;
  }
  if (std::optional<Tree> split = push_tree_recursive(std::move(other))) {
    std::array<Tree, 2> pair{*this, std::move(*split)};
    *this = from_child_trees(pair);
  }
}

template <Item T>
Node<T>& Tree<T>::make_unique() {
  if (root_.use_count() != 1) root_ = std::make_shared<Node<T>>(*root_);
  return *root_;
}

template <Item T>
std::optional<Tree<T>> Tree<T>::push_tree_recursive(Tree other) {
  Node<T>& node = make_unique();
  const Node<T>& theirs = *other.root_;

  if (node.is_leaf()) {
    if (!theirs.is_leaf()) detail::invariant_failed("Internal nodes have no items");
    const std::size_t n = node.count + theirs.count;
    if (n <= NODE_CAPACITY) {
      node.summary += theirs.summary;
      for (std::size_t i = 0; i < theirs.count; ++i) {
        node.item(node.count + i) = theirs.item(i);
        node.summaries[node.count + i] = theirs.summaries[i];
      }
      node.count = static_cast<std::uint8_t>(n);
      return std::nullopt;
    }
    // Overflow: the left half (the larger) stays here and the rest moves to a new leaf, item by
    // item in sequence order: this leaf's own items are moved, the other tree's are copied.
    const std::size_t keep = (n + n % 2) / 2;
    auto split = Node<T>::leaf();
    std::size_t j = 0;
    if (keep <= node.count) {
      for (std::size_t i = keep; i < node.count; ++i, ++j) {
        split->item(j) = std::move(node.item(i));
        node.item(i) = T{};
        split->summaries[j] = node.summaries[i];
        split->summary += node.summaries[i];
      }
      for (std::size_t i = 0; i < theirs.count; ++i, ++j) {
        split->item(j) = theirs.item(i);
        split->summaries[j] = theirs.summaries[i];
        split->summary += theirs.summaries[i];
      }
      node.count = static_cast<std::uint8_t>(keep);
    } else {
      std::size_t i = 0;
      for (; node.count < keep; ++i) {
        node.item(node.count) = theirs.item(i);
        node.summaries[node.count] = theirs.summaries[i];
        ++node.count;
      }
      for (; i < theirs.count; ++i, ++j) {
        split->item(j) = theirs.item(i);
        split->summaries[j] = theirs.summaries[i];
        split->summary += theirs.summaries[i];
      }
    }
    split->count = static_cast<std::uint8_t>(j);
    node.summary = {};
    for (std::size_t i = 0; i < node.count; ++i) node.summary += node.summaries[i];
    return Tree(std::move(split));
  }

  // Entries to add, gathered first so an overflow splits once. At most NODE_CAPACITY of them.
  std::array<Summary, NODE_CAPACITY> add_summaries{};
  std::size_t add_count = 0;
  node.summary += theirs.summary;
  const int d = node.height - theirs.height;
  std::array<typename Node<T>::Ptr, NODE_CAPACITY> add_children;
  if (d == 0) {
    for (std::size_t i = 0; i < theirs.count; ++i) {
      add_children[i] = theirs.child_ptr(i);
      add_summaries[i] = theirs.summaries[i];
    }
    add_count = theirs.count;
  } else if (d == 1 && !theirs.is_underflowing()) {
    add_summaries[0] = theirs.summary;
    add_children[0] = std::move(other.root_);
    add_count = 1;
  } else {
    typename Node<T>::Ptr& last_ptr = node.child_ptr(node.count - 1);
    Tree last(std::move(last_ptr));
    std::optional<Tree> split = last.push_tree_recursive(std::move(other));
    node.summaries[node.count - 1] = last.summary();
    last_ptr = std::move(last.root_);
    if (split) {
      add_summaries[0] = split->summary();
      add_children[0] = std::move(split->root_);
      add_count = 1;
    }
  }

  const std::size_t c = node.count + add_count;
  if (c <= NODE_CAPACITY) {
    for (std::size_t i = 0; i < add_count; ++i) {
      node.child_ptr(node.count + i) = std::move(add_children[i]);
      node.summaries[node.count + i] = add_summaries[i];
    }
    node.count = static_cast<std::uint8_t>(c);
    return std::nullopt;
  }
  // Overflow of children: the larger half stays, the rest move to a new node of this height.
  std::array<typename Node<T>::Ptr, 2 * NODE_CAPACITY> all;
  std::array<Summary, 2 * NODE_CAPACITY> all_summaries{};
  for (std::size_t i = 0; i < node.count; ++i) {
    all[i] = std::move(node.child_ptr(i));
    all_summaries[i] = node.summaries[i];
  }
  for (std::size_t i = 0; i < add_count; ++i) {
    all[node.count + i] = std::move(add_children[i]);
    all_summaries[node.count + i] = add_summaries[i];
  }
  const std::size_t keep = (c + c % 2) / 2;
  auto split = Node<T>::internal(node.height);
  node.summary = {};
  for (std::size_t i = 0; i < c; ++i) {
    Node<T>& target = i < keep ? node : *split;
    const std::size_t j = i < keep ? i : i - keep;
    target.child_ptr(j) = std::move(all[i]);
    target.summaries[j] = all_summaries[i];
    target.summary += all_summaries[i];
  }
  node.count = static_cast<std::uint8_t>(keep);
  split->count = static_cast<std::uint8_t>(c - keep);
  return Tree(std::move(split));
}

template <Item T>
template <class D, class F>
bool Tree<T>::update_item(const typename SeekDimension<D>::type& target, F&& change) {
  std::array<Node<T>*, MAX_DEPTH> path{};
  std::array<std::size_t, MAX_DEPTH> indices{};
  std::size_t depth = 0;
  Node<T>* node = &make_unique();
  D position{};
  for (;;) {
    const std::size_t k = entry_reaching(*node, target, position);
    if (k == node->count || depth == MAX_DEPTH) return false;
    path[depth] = node;
    indices[depth] = k;
    ++depth;
    if (node->is_leaf()) break;
    typename Node<T>::Ptr& child = node->child_ptr(k);
    if (child.use_count() != 1) child = std::make_shared<Node<T>>(*child);
    node = child.get();
  }
  change(node->item(indices[depth - 1]));
  for (std::size_t d = depth; d-- > 0;) {
    Node<T>& n = *path[d];
    const std::size_t k = indices[d];
    n.summaries[k] = n.is_leaf() ? n.item(k).summary() : n.child(k).summary;
    n.summary = sum_of<Summary>({n.summaries.data(), n.count});
  }
  return true;
}

template <Item T>
template <class D, class F>
bool Tree<T>::update_item_keeping_summary(const typename SeekDimension<D>::type& target, F&& change) {
  Node<T>* node = &make_unique();
  D position{};
  for (std::size_t depth = 0;; ++depth) {
    const std::size_t k = entry_reaching(*node, target, position);
    if (k == node->count || depth == MAX_DEPTH) return false;
    if (node->is_leaf()) {
      change(node->item(k));
      return true;
    }
    typename Node<T>::Ptr& child = node->child_ptr(k);
    if (child.use_count() != 1) child = std::make_shared<Node<T>>(*child);
    node = child.get();
  }
}

template <Item T>
void Tree<T>::refresh(Node<T>& node) {
  for (std::uint32_t mask = node.stale; mask != 0; mask &= mask - 1) {
    const auto i = static_cast<std::size_t>(__builtin_ctz(mask));
    Node<T>& child = *node.child_ptr(i);
    if (child.stale != 0) refresh(child);
    node.summaries[i] = child.summary;
  }
  node.stale = 0;
  node.summary = sum_of<Summary>({node.summaries.data(), node.count});
}

template <Item T>
template <class D, class U, class Grow>
bool Tree<T>::replace_item_from(const typename SeekDimension<D>::type& target, std::span<U> items, const Grow* grow) {
  if (items.empty() || items.size() > TREE_BASE) return false;
  std::array<std::size_t, MAX_DEPTH> indices;
  std::size_t depth = 0;
  const Node<T>* node = root_.get();
  D position{};
  for (;;) {
    const std::size_t k = entry_reaching(*node, target, position);
    if (k == node->count || depth == MAX_DEPTH - 1) return false;
    indices[depth++] = k;
    if (node->is_leaf()) break;
    node = &node->child(k);
  }
  return replace_along(indices, depth, items, grow);
}

template <Item T>
template <class D, class Grow>
bool Tree<T>::replace_at(const Cursor<T, D>& cursor, std::span<T> items, const Grow* grow) {
  if (items.empty() || items.size() > TREE_BASE) return false;
  const std::size_t depth = cursor.depth_;
  if (cursor.tree_ != this || depth == 0 || depth > MAX_DEPTH || cursor.stack_[0].node != root_.get()) return false;
  const auto& top = cursor.stack_[depth - 1];
  if (!top.node->is_leaf() || top.index >= top.node->count) return false;
  std::array<std::size_t, MAX_DEPTH> indices;
  for (std::size_t d = 0; d < depth; ++d) indices[d] = cursor.stack_[d].index;
  return replace_along(indices, depth, items, grow);
}

template <Item T>
template <class U, class Grow>
bool Tree<T>::replace_along(const std::array<std::size_t, MAX_DEPTH>& indices, std::size_t depth, std::span<U> items,
                            const Grow* grow) {
  // Recomputing at once needs every summary below to be current.
  if (grow == nullptr) refresh_summaries();
  std::array<Node<T>*, MAX_DEPTH> path;
  Node<T>* node = &make_unique();
  for (std::size_t d = 0;; ++d) {
    path[d] = node;
    if (node->is_leaf()) break;
    typename Node<T>::Ptr& child = node->child_ptr(indices[d]);
    if (child.use_count() != 1) child = std::make_shared<Node<T>>(*child);
    node = child.get();
  }
  const auto recompute = [](Node<T>& n) { n.summary = sum_of<Summary>({n.summaries.data(), n.count}); };

  // The leaf's items with the replacement, split in halves (the left one the larger) when
  // they no longer fit. Entries are moved straight to their places, back to front, so no
  // item is moved twice and no scratch array of items is built.
  Node<T>& leaf = *path[depth - 1];
  const std::size_t k = indices[depth - 1];
  const std::size_t m = items.size();
  const std::size_t old_count = leaf.count;
  const std::size_t n = old_count - 1 + m;
  const std::size_t keep = n <= NODE_CAPACITY ? n : (n + 1) / 2;
  typename Node<T>::Ptr split;
  if (keep < n) split = Node<T>::leaf();
  // Entry `v` of the joined sequence: an old item before the replaced one, a new item, or an
  // old item after it.
  const auto place = [&](std::size_t v, T&& item) {
    Node<T>& target_node = v < keep ? leaf : *split;
    const std::size_t j = v < keep ? v : v - keep;
    target_node.item(j) = std::move(item);
    target_node.summaries[j] = target_node.item(j).summary();
  };
  for (std::size_t v = n; v-- > k + m;) {
    const std::size_t from = v - m + 1;
    Node<T>& target_node = v < keep ? leaf : *split;
    const std::size_t j = v < keep ? v : v - keep;
    if (&target_node == &leaf && j == from) continue;
    target_node.item(j) = std::move(leaf.item(from));
    target_node.summaries[j] = std::move(leaf.summaries[from]);
  }
  for (std::size_t i = m; i-- > 0;) {
    if constexpr (std::is_const_v<U>) {
      T copy = items[i];
      place(k + i, std::move(copy));
    } else {
      place(k + i, std::move(items[i]));
    }
  }
  if (keep < k) {
    for (std::size_t v = k; v-- > keep;) {
      split->item(v - keep) = std::move(leaf.item(v));
      split->summaries[v - keep] = std::move(leaf.summaries[v]);
    }
  }
  // Slots the leaf gave up hold moved-from items: cleared so they keep nothing alive.
  for (std::size_t i = keep; i < old_count; ++i) leaf.item(i) = T{}, leaf.summaries[i] = Summary{};
  leaf.count = static_cast<std::uint8_t>(keep);
  recompute(leaf);
  if (split) {
    split->count = static_cast<std::uint8_t>(n - keep);
    recompute(*split);
  }

  // Up the path: each parent takes its child's new summary and, after a split, the new sibling.
  // Deferred, an entry is only grown and marked; the stale marks move with their entries.
  const std::uint32_t mark = grow != nullptr ? 1u : 0u;
  for (std::size_t d = depth - 1; d-- > 0;) {
    Node<T>& parent = *path[d];
    const std::size_t at = indices[d];
    if (grow != nullptr && !split) {
      (*grow)(parent.summaries[at]);
    } else {
      parent.summaries[at] = parent.child(at).summary;
    }
    const std::uint32_t below = (2u << at) - 1;
    const std::uint32_t stale = split ? (parent.stale & below) | ((parent.stale & ~below) << 1) | (mark << (at + 1))
                                      : parent.stale;
    if (split && parent.count < NODE_CAPACITY) {
      // Room for the sibling: the children after it move one place right.
      for (std::size_t i = parent.count; i > at + 1; --i) {
        parent.child_ptr(i) = std::move(parent.child_ptr(i - 1));
        parent.summaries[i] = std::move(parent.summaries[i - 1]);
      }
      parent.summaries[at + 1] = split->summary;
      parent.child_ptr(at + 1) = std::move(split);
      ++parent.count;
      parent.stale = static_cast<std::uint16_t>(stale | (mark << at));
    } else if (split) {
      std::array<typename Node<T>::Ptr, NODE_CAPACITY + 1> children;
      std::array<Summary, NODE_CAPACITY + 1> child_sums;
      std::size_t c = 0;
      for (std::size_t i = 0; i < parent.count; ++i) {
        children[c] = std::move(parent.child_ptr(i));
        child_sums[c++] = std::move(parent.summaries[i]);
        if (i == at) {
          child_sums[c] = split->summary;
          children[c++] = std::move(split);
        }
      }
      const std::size_t stay = (c + 1) / 2;
      for (std::size_t i = 0; i < stay; ++i) parent.child_ptr(i) = std::move(children[i]), parent.summaries[i] = std::move(child_sums[i]);
      for (std::size_t i = stay; i < NODE_CAPACITY; ++i) parent.child_ptr(i).reset(), parent.summaries[i] = Summary{};
      parent.count = static_cast<std::uint8_t>(stay);
      const std::uint32_t marks = stale | (mark << at);
      parent.stale = static_cast<std::uint16_t>(marks & ((1u << stay) - 1));
      split = Node<T>::internal(parent.height);
      for (std::size_t i = stay; i < c; ++i) split->child_ptr(i - stay) = std::move(children[i]), split->summaries[i - stay] = std::move(child_sums[i]);
      split->count = static_cast<std::uint8_t>(c - stay);
      split->stale = static_cast<std::uint16_t>(marks >> stay);
      recompute(*split);
    } else {
      parent.stale = static_cast<std::uint16_t>(parent.stale | (mark << at));
    }
    if (grow != nullptr && !split) {
      (*grow)(parent.summary);
    } else {
      recompute(parent);
    }
  }
  if (split) {
    auto root = Node<T>::internal(static_cast<std::uint8_t>(root_->height + 1));
    root->summaries[0] = root_->summary;
    root->summaries[1] = split->summary;
    root->child_ptr(0) = std::move(root_);
    root->child_ptr(1) = std::move(split);
    root->count = 2;
    root->stale = static_cast<std::uint16_t>(mark * 3);
    recompute(*root);
    root_ = std::move(root);
  }
  return true;
}

template <Item T>
const typename Tree<T>::Summary& Tree<T>::summary() const {
  return root_->summary;
}

template <Item T>
const T* Tree<T>::last() const {
  const Node<T>* node = root_.get();
  while (!node->is_leaf()) {
    if (node->count == 0) detail::invariant_failed("internal node without children");
    node = &node->child(node->count - 1);
  }
  return node->count == 0 ? nullptr : &node->item(node->count - 1);
}

template <Item T>
std::uint8_t Tree<T>::height() const {
  return root_->height;
}

template <Item T>
bool Tree<T>::is_empty() const {
  return root_->is_leaf() && root_->count == 0;
}

template <Item T>
std::vector<T> Tree<T>::items() const {
  std::vector<T> out;
  auto walk = [&out](const Node<T>& node, auto& self) -> void {
    for (std::size_t i = 0; i < node.count; ++i) {
      if (node.is_leaf()) {
        out.push_back(node.item(i));
      } else {
        self(node.child(i), self);
      }
    }
  };
  walk(*root_, walk);
  return out;
}

}  // namespace sum_tree

#include "cursor.h"
