// The block list's height index: the sum tree of item heights, the waterfall gap and the
// positions of rich items, kept consistent with each other.
//
// Contract: the n-th `Block` item belongs to the n-th block of the list; the tree holds a `Gap`
// item exactly when `active_gap()` is present, at its `item_index`; every `rich_item_index`
// entry names an item of its kind with its id. Callers give block heights in lines (measured by
// the block); this type never sees a block. Used under the terminal model's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

#include "terminal/model/blocks/height_item.h"

namespace kivo::terminal::model::blocks {

struct ActiveGap {
  std::uint64_t item_index = 0;
  double height = 0;
  double max_height = 0;
};

// Key of a rich item: kind 0 an inline banner, 1 a rich content view.
struct RichItemKey {
  std::uint64_t kind = 0;
  std::uint64_t id = 0;
  bool operator==(const RichItemKey&) const = default;
};
struct RichItemKeyHash {
  std::size_t operator()(const RichItemKey& k) const { return std::hash<std::uint64_t>()(k.id * 2 + k.kind); }
};

inline constexpr std::uint64_t kInlineBannerKind = 0;
inline constexpr std::uint64_t kRichContentKind = 1;

class BlockHeights {
 public:
  const HeightTree& tree() const { return tree_; }
  const std::optional<ActiveGap>& active_gap() const { return active_gap_; }
  std::optional<std::uint64_t> rich_item_position(RichItemKey key) const;
  std::size_t block_count() const { return tree_.summary().block_count; }

  void push_block(double height);
  void push(BlockHeightItem item);
  // Replaces block i's height in place; false when there is no block i.
  bool set_block_height(std::size_t block, double height);
  // Replaces block i's height and lets the gap absorb the change of what follows it and, for the
  // active block above the gap, the lines of it to bring into view after the clear.
  void update_block_height(std::size_t block, double height, double shown_after_clear = 0);
  // Top of block i in lines (the sum of every item before it).
  double block_top(std::size_t block) const;
  // Top of the item at tree index i in lines (the sum of every item before it).
  double item_top(std::uint64_t item) const;

  // Inserts `item` after every item that precedes block position k; returns its tree index.
  std::uint64_t insert_at_block_position(std::size_t k, BlockHeightItem item);
  // Rebuilds the tree item by item after a list-wide change: block k's item takes
  // `block_height(k)` (none: the block does not exist and its item is dropped), the gap keeps its
  // current height, rich content items of `rich_id` take `rich_height` when given.
  void rebuild(const std::function<std::optional<double>(std::size_t)>& block_height,
               std::optional<std::pair<std::uint64_t, double>> rich_height = std::nullopt);
  // Removes block i's item; the positions of the items after it move down by one.
  void remove_block(std::size_t block);
  void insert_inline_banner(std::uint64_t id, std::size_t block_position);
  void insert_rich_content(std::uint64_t id, double height, bool flag, std::size_t block_position);
  // Removes the item stored under `key`, if the item there is still that item; true when removed.
  bool remove_rich_item(RichItemKey key);

  // Drops every gap and everything from the active block on, then places the active block with
  // a gap of `gap_height` (after the block when it has started). False when no gap height is
  // known (the block goes back alone).
  bool clear_with_gap(double active_height, bool active_started, std::optional<double> gap_height);
  // The view's visible height is now `height` lines: the gap stands for that height, less what it
  // has given way to since the clear.
  void set_gap_height(double height);

  // The last rich content item of height above 0 (walking back from the end) and the number of
  // blocks before it; a block at index <= limit ends the walk when `stop_at_block` is set.
  std::optional<std::pair<std::size_t, height_item::RichContent>> last_rich_item(bool stop_at_block,
                                                                                std::size_t limit) const;

 private:
  void shift_indices_after_insert(std::uint64_t at);
  void shift_indices_after_remove(std::uint64_t at);
  void replace_block(std::size_t block, double height);

  HeightTree tree_;
  std::optional<ActiveGap> active_gap_;
  // The lines of the active block the gap has given way to since the clear.
  double absorbed_since_clear_ = 0;
  std::unordered_map<RichItemKey, std::uint64_t, RichItemKeyHash> rich_item_index_;
};

}  // namespace kivo::terminal::model::blocks
