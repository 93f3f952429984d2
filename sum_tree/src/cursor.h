// A cursor walks one `Tree` and keeps the position (in its dimension `D`) of the current item.
//
// Contract: the cursor holds a reference to the tree it walks, so the tree outlives it. Its
// stack is a fixed array of MAX_DEPTH entries (root side first): no allocation per seek. The
// position is the sum of all items before the current item. With an empty stack the cursor
// stands before the first item (`at_end` clear) or after the last (`at_end` set).
//
// Seeking compares a target with the first part of the position; an entry is passed over when
// the target lies beyond its end, or on its end with `Bias::Right`. A node below the root never
// passes over its last entry and takes its end as the larger of the running sum and its own
// stored summary: summed one by one in floating point, children can come to slightly less than
// their parent, and a descent must not fall off the end of the subtree it chose.
#pragma once

#include <algorithm>
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

#include "lib.h"

namespace sum_tree {

namespace detail {
// Cold diagnostics of the cursor, under the "sum_tree::cursor" log target.
void log_not_a_leaf(std::string_view operation, bool as_error);
void log_cursor_error(std::string_view message);
}  // namespace detail

template <Item T, class D>
class Cursor {
 public:
  using Summary = typename T::Summary;
  using Target = typename SeekDimension<D>::type;

  explicit Cursor(const Tree<T>& tree) : tree_(&tree) {}

  const D& position() const { return position_; }
  bool did_seek() const { return did_seek_; }
  bool at_end() const { return at_end_; }

  // Resets and moves to the item the target selects; true when the target is met exactly.
  // `clamp_to_extent` makes a target beyond the last entry of a node compare as equal to it.
  bool seek(const Target& target, Bias bias, bool clamp_to_extent = false) {
    reset();
    seek_internal(target, bias, clamp_to_extent, static_cast<Aggregate*>(nullptr), false);
    return met_exactly(target, bias);
  }

  // Moves as seek does but from the current state, never backwards.
  bool seek_forward(const Target& target, Bias bias) {
    seek_internal(target, bias, false, static_cast<Aggregate*>(nullptr), false);
    return met_exactly(target, bias);
  }

  // Moves as seek_forward does and returns the sum, in dimension `U`, of what it passed.
  template <class U>
  U summary(const Target& target, Bias bias) {
    SummaryAggregate<U> aggregate;
    seek_internal(target, bias, false, &aggregate, false);
    return aggregate.value;
  }

  // Moves as seek does, starting from the current item when positioned, and returns the items
  // passed over as a tree that shares every whole subtree it crossed.
  Tree<T> slice(const Target& target, Bias bias) {
    Aggregate aggregate;
    seek_internal(target, bias, false, &aggregate, false);
    aggregate.flush_pending();
    return std::move(aggregate.tree);
  }

  // Every item from the current one to the end; leaves the cursor at the end.
  Tree<T> suffix() {
    Aggregate aggregate;
    seek_internal(Target{}, Bias::Right, false, &aggregate, true);
    aggregate.flush_pending();
    return std::move(aggregate.tree);
  }

  void next() {
    did_seek_ = true;
    if (depth_ == 0) {
      if (at_end_) return;
      descend_first(tree_->root_.get());
      at_end_ = depth_ == 0;
      return;
    }
    Entry& top = stack_[depth_ - 1];
    add_summary(position_, top.node->summaries[top.index]);
    top.position = position_;
    if (++top.index < top.node->count) return;
    --depth_;
    ascend_to_next();
  }

  void prev() {
    did_seek_ = true;
    if (at_end_) {
      position_ = D{};
      descend_last(tree_->root_.get());
      at_end_ = false;
      return;
    }
    while (depth_ > 0) {
      Entry& top = stack_[depth_ - 1];
      if (top.index == 0) {
        --depth_;
        continue;
      }
      position_ = depth_ >= 2 ? stack_[depth_ - 2].position : D{};
      for (std::size_t i = 0; i + 1 < top.index; ++i) add_summary(position_, top.node->summaries[i]);
      --top.index;
      top.position = position_;
      if (!top.node->is_leaf()) descend_last(&top.node->child(top.index));
      return;
    }
  }

  // Positions a fresh cursor on the last item.
  void last() {
    reset();
    descend_last(tree_->root_.get());
  }

  const T* item() const {
    const Node<T>* leaf = current_leaf("item", false);
    if (leaf == nullptr) return nullptr;
    const std::uint8_t index = stack_[depth_ - 1].index;
    return index < leaf->count ? &leaf->item(index) : nullptr;
  }

  // The item before the current one (the last item when past the end), or null.
  const T* prev_item() const {
    if (depth_ == 0) return at_end_ ? tree_->last() : nullptr;
    const Entry& top = stack_[depth_ - 1];
    if (top.index > 0) {
      if (!top.node->is_leaf()) {
        detail::log_cursor_error("The last item in the cursor stack is not a leaf");
        return nullptr;
      }
      return &top.node->item(top.index - 1);
    }
    for (std::size_t d = depth_ - 1; d-- > 0;) {
      const Entry& entry = stack_[d];
      if (entry.index == 0) continue;
      if (entry.node->is_leaf()) {
        detail::log_cursor_error("A leaf is not the last item in the cursor stack");
        return nullptr;
      }
      const Node<T>* node = &entry.node->child(entry.index - 1);
      while (!node->is_leaf()) node = &node->child(node->count - 1);
      return node->count == 0 ? nullptr : &node->item(node->count - 1);
    }
    return nullptr;
  }

  const Summary* item_summary() const {
    const Node<T>* leaf = current_leaf("item_summary", true);
    if (leaf == nullptr) return nullptr;
    const std::uint8_t index = stack_[depth_ - 1].index;
    return index < leaf->count ? &leaf->summaries[index] : nullptr;
  }

  // Input iteration: the first use descends to the first item; each step yields it and moves on.
  struct Sentinel {};
  class Iterator {
   public:
    explicit Iterator(Cursor* cursor) : cursor_(cursor) {
      if (!cursor_->did_seek_) cursor_->next();
    }
    const T& operator*() const { return *cursor_->item(); }
    Iterator& operator++() {
      cursor_->next();
      return *this;
    }
    bool operator==(Sentinel) const { return cursor_->item() == nullptr; }

   private:
    Cursor* cursor_;
  };
  Iterator begin() { return Iterator(this); }
  Sentinel end() { return {}; }

 private:
  // Left uninitialised: push writes an entry before anything reads it, and zeroing the whole
  // stack was a large part of a short seek.
  struct Entry {
    const Node<T>* node;
    std::uint8_t index;
    D position;
  };

  // What a slice collects: whole subtrees, plus items of the leaf being crossed.
  struct Aggregate {
    Tree<T> tree;
    std::array<T, NODE_CAPACITY> pending{};
    std::array<Summary, NODE_CAPACITY> pending_summaries{};
    std::size_t pending_count = 0;

    void add_item(const T& item, const Summary& summary) {
      pending[pending_count] = item;
      pending_summaries[pending_count] = summary;
      ++pending_count;
    }
    void add_tree(const typename Node<T>::Ptr& subtree) {
      flush_pending();
      // The first subtree passed over becomes the slice whole, shared, instead of being
      // rebuilt one leaf at a time by appending to an empty tree.
      if (tree.is_empty()) {
        tree = Tree<T>(subtree);
      } else {
        tree.append(Tree<T>(subtree));
      }
    }
    void flush_pending() {
      if (pending_count == 0) return;
      tree.append(Tree<T>::leaf_of(std::span<const T>(pending.data(), pending_count),
                                   std::span<const Summary>(pending_summaries.data(), pending_count)));
      pending_count = 0;
    }
  };

  // What a summary seek collects: the sum of the passed entries in one dimension.
  template <class U>
  struct SummaryAggregate {
    U value{};
    void add_item(const T&, const Summary& summary) { add_summary(value, summary); }
    void add_tree(const typename Node<T>::Ptr& subtree) { add_summary(value, subtree->summary); }
    void flush_pending() {}
  };

 public:
  void reset() {
    depth_ = 0;
    position_ = D{};
    at_end_ = false;
    did_seek_ = false;
  }

 private:
  void push(const Node<T>* node, std::uint8_t index) {
    if (depth_ == MAX_DEPTH) detail::invariant_failed("sum tree deeper than the cursor stack");
    stack_[depth_++] = Entry{node, index, position_};
  }

  bool met_exactly(const Target& target, Bias bias) const {
    if (bias == Bias::Right) return SeekDimension<D>::of(position_) == target;
    D end = position_;
    if (depth_ > 0) {
      const Entry& top = stack_[depth_ - 1];
      if (!top.node->is_leaf()) {
        detail::log_not_a_leaf("item_summary", true);
      } else if (top.index < top.node->count) {
        add_summary(end, top.node->summaries[top.index]);
      }
    }
    return SeekDimension<D>::of(end) == target;
  }

  // Whether the target passes over an entry ending at `end`.
  static bool passes(const Target& target, const Target& end, Bias bias, bool to_end) {
    if (to_end) return true;
    const auto order = target <=> end;
    return order > 0 || (order == 0 && bias == Bias::Right);
  }

  // Only the compared part is summed here; the rest of the position grows when an entry is
  // passed over.
  Target end_of(const Summary& summary) const {
    Target end = SeekDimension<D>::of(position_);
    add_summary(end, summary);
    return end;
  }

  template <class Agg>
  void seek_internal(const Target& target, Bias bias, bool clamp, Agg* aggregate, bool to_end) {
    const bool from_position = did_seek_;
    did_seek_ = true;
    if (from_position && depth_ == 0) {
      if (at_end_) return;  // Nothing left to pass over.
    }
    if (!from_position || depth_ == 0) {
      if (!descend(tree_->root_.get(), 0, target, bias, clamp, aggregate, to_end, true)) {
        at_end_ = true;
      }
      return;
    }
    // Seeking from a position: work upwards from the top of the stack.
    while (depth_ > 0) {
      Entry& top = stack_[depth_ - 1];
      const Node<T>& node = *top.node;
      std::size_t k = node.is_leaf() ? top.index : top.index + 1u;
      for (; k < node.count; ++k) {
        Target end = end_of(node.summaries[k]);
        if (clamp && k + 1 == node.count && target > end) end = target;
        if (!passes(target, end, bias, to_end)) break;
        add_summary(position_, node.summaries[k]);
        if (aggregate != nullptr) {
          if (node.is_leaf()) {
            aggregate->add_item(node.item(k), node.summaries[k]);
          } else {
            aggregate->add_tree(node.child_ptr(k));
          }
        }
      }
      if (node.is_leaf() && aggregate != nullptr) aggregate->flush_pending();
      if (k < node.count) {
        top.index = static_cast<std::uint8_t>(k);
        top.position = position_;
        if (!node.is_leaf()) {
          descend(&node.child(k), 0, target, bias, clamp, aggregate, to_end, false);
        }
        return;
      }
      --depth_;
    }
    at_end_ = true;
  }

  // Walks `node` from entry `start`; returns false when every entry was passed over (only the
  // root may do that).
  template <class Agg>
  bool descend(const Node<T>* node, std::size_t start, const Target& target, Bias bias, bool clamp,
               Agg* aggregate, bool to_end, bool is_root) {
    for (;;) {
      prefetch_summaries(node);
      const Target node_end = end_of(node->summary);
      bool stopped = false;
      std::size_t k = start;
      for (; k < node->count; ++k) {
        const bool last = k + 1 == node->count;
        Target end = end_of(node->summaries[k]);
        if (last) end = std::max(end, node_end);
        if (clamp && last && target > end) end = target;
        const bool pass = passes(target, end, bias, to_end);
        const bool forced = last && !is_root;
        if (pass && !forced) {
          add_summary(position_, node->summaries[k]);
          if (aggregate != nullptr) {
            if (node->is_leaf()) {
              aggregate->add_item(node->item(k), node->summaries[k]);
            } else {
              aggregate->add_tree(node->child_ptr(k));
            }
          }
          continue;
        }
        if (node->is_leaf()) {
          push(node, static_cast<std::uint8_t>(k));
          if (pass) {
            // Forced stop on an item the target lies beyond: step past it as next does.
            if (aggregate != nullptr) {
              aggregate->add_item(node->item(k), node->summaries[k]);
              aggregate->flush_pending();
            }
            next();
            return true;
          }
          if (aggregate != nullptr) aggregate->flush_pending();
          return true;
        }
        push(node, static_cast<std::uint8_t>(k));
        stopped = true;
        break;
      }
      if (!stopped) {
        if (aggregate != nullptr) aggregate->flush_pending();
        return false;
      }
      node = &node->child(k);
      start = 0;
      is_root = false;
    }
  }

  // A descent is bound by memory latency: asking for every line of a node's summaries at once
  // costs one wait instead of one per line.
  static void prefetch_summaries(const Node<T>* node) {
    constexpr std::size_t kLine = 64;
    const char* bytes = reinterpret_cast<const char*>(node);
    const std::size_t extent = reinterpret_cast<const char*>(&node->entries) - bytes;
    for (std::size_t offset = 0; offset < extent; offset += kLine) __builtin_prefetch(bytes + offset);
  }

  void descend_first(const Node<T>* node) {
    while (node->count > 0) {
      push(node, 0);
      if (node->is_leaf()) return;
      node = &node->child(0);
    }
  }

  void descend_last(const Node<T>* node) {
    while (node->count > 0) {
      const std::uint8_t index = static_cast<std::uint8_t>(node->count - 1);
      for (std::size_t i = 0; i < index; ++i) add_summary(position_, node->summaries[i]);
      push(node, index);
      if (node->is_leaf()) return;
      node = &node->child(index);
    }
  }

  // After a leaf ran out: move up to the next child that remains and down to its first item.
  void ascend_to_next() {
    while (depth_ > 0) {
      Entry& entry = stack_[depth_ - 1];
      add_summary(entry.position, entry.node->summaries[entry.index]);
      if (++entry.index < entry.node->count) {
        descend_first(&entry.node->child(entry.index));
        return;
      }
      --depth_;
    }
    at_end_ = true;
  }

  const Node<T>* current_leaf(std::string_view operation, bool as_error) const {
    if (depth_ == 0) return nullptr;
    const Node<T>* node = stack_[depth_ - 1].node;
    if (!node->is_leaf()) {
      detail::log_not_a_leaf(operation, as_error);
      return nullptr;
    }
    return node;
  }

  // A replacement at the cursor takes its path.
  friend class Tree<T>;

  const Tree<T>* tree_;
  std::array<Entry, MAX_DEPTH> stack_;
  std::uint8_t depth_ = 0;
  D position_{};
  bool did_seek_ = false;
  bool at_end_ = false;
};

}  // namespace sum_tree
