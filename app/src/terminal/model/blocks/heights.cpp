/*
 * Most edits here cut the tree at a seek position, join the kept parts around the change and
 * assign the result back once the cursor is done with the old tree. Adding or removing an item in
 * the middle must also shift the stored rich-item and gap indices. A clear creates the gap, and
 * later growth of what it gives way to shrinks it until it is removed. A new gap height is first
 * only recorded; `rebuild` carries it into the tree.
 */
#include "terminal/model/blocks/heights.h"

#include <algorithm>
#include <vector>

#include "fatal.h"
#include "log.h"

namespace kivo::terminal::model::blocks {
namespace {

using sum_tree::Bias;
using sum_tree::Pair;

auto logger() { return log::get("kivo::terminal::model::blocks"); }

BlockHeightItem block_item(double height) { return {height_item::Block{height}}; }

}  // namespace

std::optional<std::uint64_t> BlockHeights::rich_item_position(RichItemKey key) const {
  auto it = rich_item_index_.find(key);
  if (it == rich_item_index_.end()) return std::nullopt;
  return it->second;
}

// Appending moves no existing item, so no stored index needs shifting.
void BlockHeights::push_block(double height) { tree_.push(block_item(height)); }

void BlockHeights::push(BlockHeightItem item) { tree_.push(std::move(item)); }

// The block must exist; both callers check that first. With Block, Banner, Block, block 1 is found
// by seeking to count 2, which passes the banner.
void BlockHeights::replace_block(std::size_t block, double height) {
  // Block i's item is what a left-biased seek to block count i + 1 selects. Edited in place:
  // this runs on every line feed of running output.
  tree_.update_item<BlockCount>(BlockCount{block + 1}, [height](BlockHeightItem& item) { item = block_item(height); });
}

// Leaves the gap untouched, unlike `update_block_height`.
bool BlockHeights::set_block_height(std::size_t block, double height) {
  if (block >= block_count()) return false;
  replace_block(block, height);
  return true;
}

// Works by difference: the height below the gap is summed before and after the replacement. With a
// gap of 20 and the block below it going from 1 to 4 lines, 3 lines have grown and the gap becomes
// 17.
void BlockHeights::update_block_height(std::size_t block, double height, double shown_after_clear) {
  // Must be summed before `replace_block`, or the growth would always come out as 0.
  double old_after_gap = 0;
  if (active_gap_) {
    auto cursor = tree_.cursor<ItemCount>();
    cursor.seek(ItemCount{active_gap_->item_index}, Bias::Right);
    if (cursor.item() != nullptr && cursor.item()->as<height_item::Gap>()) {
      cursor.next();
      old_after_gap = cursor.suffix().summary().height;
    }
  }
  if (block >= block_count()) {
    logger()->error("Tried to update height of block at {}, but no such block exists", block);
    return;
  }
  // A command that cleared the screen runs on above its gap: the lines it prints after the clear
  // push the gap away, as they would show at the top of a cleared screen.
  double active_growth = 0;
  // Only the last block counts here, and only if its item lies before the gap; below the gap its
  // growth is already in the suffix sum.
  if (active_gap_ && block + 1 == block_count()) {
    auto cursor = tree_.cursor<Pair<BlockCount, ItemCount>>();
    cursor.seek(BlockCount{block + 1}, Bias::Left);
    if (cursor.item() != nullptr && cursor.position().second.value < active_gap_->item_index) {
      // `shown_after_clear` is a running total, so only the change since the last call counts:
      // totals of 3 and then 5 take 3 and then 2 lines from the gap.
      active_growth = shown_after_clear - absorbed_since_clear_;
      absorbed_since_clear_ = shown_after_clear;
    }
  }
  replace_block(block, height);
  if (!active_gap_) return;

  const ActiveGap gap = *active_gap_;
  // Reset up front so that the error exit and the removal below both leave no gap recorded; it is
  // set again only if a gap goes back into the tree.
  active_gap_.reset();
  auto cursor = tree_.cursor<ItemCount>();
  HeightTree before = cursor.slice(ItemCount{gap.item_index}, Bias::Right);
  const BlockHeightItem* item = cursor.item();
  const height_item::Gap* old_gap = item != nullptr ? item->as<height_item::Gap>() : nullptr;
  if (old_gap == nullptr) {
    logger()->error("a gap is not contained at the active gap index");
    return;
  }
  const double gap_height = old_gap->height;
  cursor.next();
  HeightTree after = cursor.suffix();
  const double grown = after.summary().height - old_after_gap + active_growth;
  // Growth can be negative when output shrinks, which gives lines back, but never beyond the
  // maximum: a gap of 17 with maximum 20 that regains 5 stops at 20.
  const double target = std::min(std::max(gap_height - grown, 0.0), gap.max_height);
  if (target <= 0) {
    before.append(std::move(after));
    tree_ = std::move(before);
    // One item fewer in the tree, so rich items behind the gap move down by one.
    shift_indices_after_remove(gap.item_index);
    return;
  }
  before.push({height_item::Gap{target}});
  before.append(std::move(after));
  tree_ = std::move(before);
  // The new gap sits at the old index, so no other index changes.
  active_gap_ = ActiveGap{gap.item_index, target, gap.max_height};
}

// The right bias passes banners and gaps standing before the block, so their height counts. After
// a block of 3 lines and a banner of 2.5, block 1 starts at 5.5.
double BlockHeights::block_top(std::size_t block) const {
  auto cursor = tree_.cursor<Pair<BlockCount, BlockHeightSummary>>();
  cursor.seek(BlockCount{block}, Bias::Right);
  return cursor.position().second.height;
}

double BlockHeights::item_top(std::uint64_t item) const {
  auto cursor = tree_.cursor<Pair<ItemCount, Height>>();
  cursor.seek(ItemCount{item}, Bias::Right);
  return cursor.position().second.value;
}

// `at` is where a block stood or the end of the tree, because the insert seeks past other items.
// The new item's own entry is added after this call, so it is not shifted.
void BlockHeights::shift_indices_after_insert(std::uint64_t at) {
  for (auto& [key, index] : rich_item_index_) {
    if (index > at) ++index;
  }
  if (active_gap_ && active_gap_->item_index >= at) ++active_gap_->item_index;
}

// Entries equal to `at` are left alone, so the removed item's own entry has to be erased by the
// caller. Removing index 2 turns 3 into 2.
void BlockHeights::shift_indices_after_remove(std::uint64_t at) {
  for (auto& [key, index] : rich_item_index_) {
    if (index > at) --index;
  }
  if (active_gap_ && active_gap_->item_index > at) --active_gap_->item_index;
}

std::uint64_t BlockHeights::insert_at_block_position(std::size_t k, BlockHeightItem item) {
  auto cursor = tree_.cursor<Pair<BlockCount, ItemCount>>();
  HeightTree edited = cursor.slice(BlockCount{k}, Bias::Right);
  // Read between the slice and the suffix, this is the number of items kept in front and so the
  // new item's index. With Block, Banner, Block and k = 1 it is 2, behind the existing banner.
  const std::uint64_t at = cursor.position().second.value;
  edited.push(std::move(item));
  edited.append(cursor.suffix());
  tree_ = std::move(edited);
  shift_indices_after_insert(at);
  return at;
}

// The gap is first pushed with its recorded height and corrected at the end, since the growth
// behind it is known only after the whole walk. If a block behind a gap of 10 rewraps from 2 to 5
// lines, the gap ends at 7.
void BlockHeights::rebuild(const std::function<std::optional<double>(std::size_t)>& block_height,
                           std::optional<std::pair<std::uint64_t, double>> rich_height) {
  std::vector<BlockHeightItem> items;
  std::optional<std::size_t> gap_at;
  // A rewrap changes what the gap gives way to as output does: everything after it, and the
  // block right before it once that block printed after its clear. That block, while still the
  // active one, is re-measured through the gap's rule after the rebuild and is left to it here.
  double grown_after_gap = 0;
  double cleared_block_growth = 0;
  bool block_after_gap = false;
  double previous_height = 0;
  std::size_t k = 0;
  for (BlockHeightItem item : tree_.items()) {
    const double old_height = item.height();
    if (item.as<height_item::Block>()) {
      const std::optional<double> height = block_height(k++);
      if (!height) {
        logger()->error("invalid block index in block heights");
        continue;
      }
      item = block_item(*height);
    } else if (item.as<height_item::Gap>()) {
      if (!active_gap_) kivo::fatal("Active gap should exist");
      if (absorbed_since_clear_ > 0 && !items.empty() && items.back().as<height_item::Block>()) {
        // `items.back()` already has its new height, while `previous_height` still holds the old
        // one of the same item.
        cleared_block_growth = items.back().height() - previous_height;
      }
      gap_at = items.size();
      items.push_back({height_item::Gap{active_gap_->height}});
      continue;
    } else if (const auto* rich = item.as<height_item::RichContent>(); rich && rich_height && rich->id == rich_height->first) {
      item = {height_item::RichContent{rich->id, rich_height->second, rich->flag}};
    }
    if (gap_at) {
      grown_after_gap += item.height() - old_height;
      block_after_gap = block_after_gap || item.as<height_item::Block>() != nullptr;
    }
    previous_height = old_height;
    items.push_back(std::move(item));
  }
  // A block behind the gap means the one above it is no longer the active block, so its growth has
  // to be counted here.
  const double grown = grown_after_gap + (block_after_gap ? cleared_block_growth : 0);
  if (gap_at && grown != 0) {
    // At 0 the gap stays in place: the re-measure that follows every rebuild removes it.
    active_gap_->height = std::clamp(active_gap_->height - grown, 0.0, active_gap_->max_height);
    items[*gap_at] = {height_item::Gap{active_gap_->height}};
  }
  HeightTree rebuilt;
  for (BlockHeightItem& item : items) rebuilt.push(std::move(item));
  tree_ = std::move(rebuilt);
}

void BlockHeights::remove_block(std::size_t block) {
  if (block >= block_count()) return;
  auto cursor = tree_.cursor<Pair<BlockCount, ItemCount>>();
  HeightTree edited = cursor.slice(BlockCount{block}, Bias::Right);
  // Must be read before `cursor.next()`, while the position still names the block being removed.
  const std::uint64_t at = cursor.position().second.value;
  cursor.next();
  edited.append(cursor.suffix());
  tree_ = std::move(edited);
  shift_indices_after_remove(at);
}

void BlockHeights::insert_inline_banner(std::uint64_t id, std::size_t block_position) {
  const std::uint64_t at = insert_at_block_position(block_position, {height_item::InlineBanner{id, 2.5}});
  rich_item_index_[{kInlineBannerKind, id}] = at;
}

void BlockHeights::insert_rich_content(std::uint64_t id, double height, bool flag, std::size_t block_position) {
  const std::uint64_t at = insert_at_block_position(block_position, {height_item::RichContent{id, height, flag}});
  rich_item_index_[{kRichContentKind, id}] = at;
}

// The entry goes first, even when the check below then fails and the tree stays unchanged. A
// second call with the same key therefore returns false at the lookup.
bool BlockHeights::remove_rich_item(RichItemKey key) {
  auto it = rich_item_index_.find(key);
  if (it == rich_item_index_.end()) return false;
  const std::uint64_t at = it->second;
  rich_item_index_.erase(it);
  auto cursor = tree_.cursor<ItemCount>();
  HeightTree edited = cursor.slice(ItemCount{at}, Bias::Right);
  const BlockHeightItem* item = cursor.item();
  // The item at the stored index must be the one stored there: a stale index must never take
  // another view's item (or a block) out of the tree.
  const bool same = item != nullptr &&
                    ((key.kind == kInlineBannerKind && item->as<height_item::InlineBanner>() &&
                      item->as<height_item::InlineBanner>()->id == key.id) ||
                     (key.kind == kRichContentKind && item->as<height_item::RichContent>() &&
                      item->as<height_item::RichContent>()->id == key.id));
  if (!same) {
    logger()->warn("no inline banner or rich content block at the index to remove");
    return false;
  }
  cursor.next();
  edited.append(cursor.suffix());
  tree_ = std::move(edited);
  shift_indices_after_remove(at);
  return true;
}

// Copies the items before the last block, skipping gaps, and records where each one went. From
// Block, Gap, Banner, active Block the map is 0 to 0 and 2 to 1, which then corrects the rich-item
// entries.
bool BlockHeights::clear_with_gap(double active_height, bool active_started, std::optional<double> gap_height) {
  const std::size_t blocks = block_count();
  HeightTree kept;
  std::uint64_t index = 0;
  std::uint64_t seen_blocks = 0;
  // Items from the active block on are dropped, and with them their rich-item entries: an entry
  // left behind would later name whatever item comes to sit at its index.
  std::unordered_map<std::uint64_t, std::uint64_t> moved;  // old tree index -> new
  auto cursor = tree_.cursor<ItemCount>();
  for (const BlockHeightItem& item : cursor) {
    const std::uint64_t old_index = index++;
    // The short circuit counts only `Block` items; the last of them is the active block, and the
    // loop ends there.
    if (item.as<height_item::Block>() && ++seen_blocks == blocks) break;
    if (item.as<height_item::Gap>()) continue;
    moved[old_index] = kept.summary().item_count;
    kept.push(item);
  }
  for (auto it = rich_item_index_.begin(); it != rich_item_index_.end();) {
    auto found = moved.find(it->second);
    if (found == moved.end()) {
      it = rich_item_index_.erase(it);
    } else {
      it->second = found->second;
      ++it;
    }
  }
  active_gap_.reset();
  // Lines shown after the clear are counted afresh for each clear.
  absorbed_since_clear_ = 0;
  if (!gap_height) {
    logger()->error("Expected gap height to be set before clear");
    kept.push(block_item(active_height));
    tree_ = std::move(kept);
    return false;
  }
  if (active_started) {
    kept.push(block_item(active_height));
    // The index is taken just before the gap is pushed. With 3 items kept it is 4 here, after the
    // active block, and 3 in the other branch, before it.
    active_gap_ = ActiveGap{kept.summary().item_count, *gap_height, *gap_height};
    kept.push({height_item::Gap{*gap_height}});
  } else {
    active_gap_ = ActiveGap{kept.summary().item_count, *gap_height, *gap_height};
    kept.push({height_item::Gap{*gap_height}});
    kept.push(block_item(active_height));
  }
  tree_ = std::move(kept);
  return true;
}

// A gap of 15 with maximum 20 has given way to 5 lines; a new height of 30 makes it 25, and one of
// 3 makes it 0. Only the record changes, so `rebuild` must run before `update_block_height`, which
// reads the height from the tree.
void BlockHeights::set_gap_height(double height) {
  if (!active_gap_) return;
  // Needs the old maximum, so it comes before the assignment below.
  active_gap_->height = std::max(height - (active_gap_->max_height - active_gap_->height), 0.0);
  active_gap_->max_height = height;
}

std::optional<std::pair<std::size_t, height_item::RichContent>> BlockHeights::last_rich_item(bool stop_at_block,
                                                                                            std::size_t limit) const {
  auto cursor = tree_.cursor<Pair<Height, BlockCount>>();
  cursor.last();
  for (; cursor.item() != nullptr; cursor.prev()) {
    const BlockHeightItem& item = *cursor.item();
    // Counts the blocks before the item, so for a block it is that block's own index. In Block,
    // Rich, Block with `stop_at_block`, limit 0 passes block 1 and returns the rich item with 1,
    // while limit 1 ends at block 1 with nothing.
    const std::size_t blocks_before = cursor.position().second.value;
    if (item.as<height_item::Block>()) {
      if (blocks_before <= limit && stop_at_block) return std::nullopt;
      continue;
    }
    if (const auto* rich = item.as<height_item::RichContent>(); rich != nullptr && rich->height > 0) {
      return std::pair{blocks_before, *rich};
    }
  }
  return std::nullopt;
}

}  // namespace kivo::terminal::model::blocks
