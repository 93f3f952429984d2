/*
 * Works out which part of a block list shows in a viewport and which block lies at a given row.
 * Constructing a ViewportState measures the list, finds its newest command and resolves the scroll
 * position to a top row; the queries then seek in the list's height tree. Positions are in lines
 * from the top of the list and become pixels only for the heights stored in item kinds. The state
 * keeps a pointer to the list, which must outlive it, and its geometry is a snapshot that does not
 * follow later changes to the list.
 */
#include "terminal/view/viewport.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "terminal/long_running.h"

namespace kivo::terminal::view {

namespace {

using model::blocks::BlockHeightItem;
using model::blocks::BlockHeightSummary;
using model::blocks::Height;
namespace height_item = model::blocks::height_item;

using ItemCursor = sum_tree::Cursor<BlockHeightItem, sum_tree::Pair<Height, BlockHeightSummary>>;

}  // namespace

BlockSpacing block_spacing(SpacingMode mode, float line_height_factor, bool show_dividers) {
  // Shrinks the padding as the line height grows: a factor of 1.5 gives 0.8, so the first compact
  // value becomes 0.24. Factors up to 1.2, and zero or negative ones, give 1.
  const float b = line_height_factor > 0 ? std::min(1.2f / line_height_factor, 1.0f) : 1.0f;
  if (mode == SpacingMode::Compact) return {0.3f * b, 0, 0, 0.2f * b, 0, 4, 6, 1.1f, show_dividers};
  return {1.1f * b, 0.19f * b, 0.5f * b, b, 10, 20, 12, 0, show_dividers};
}

ViewportState::ViewportState(const model::blocks::BlockList& list, ScrollPosition scroll, kivoui::Vec2 size,
                             float line_height)
    : list_(&list), line_height_(line_height) {
  const double total = list.heights().tree().summary().height;
  // A height of 600 with lines of 20 makes 30 viewport lines; a line height of zero makes none
  // instead of dividing by zero. The geometry must be filled before scroll_top reads it.
  geometry_ = {std::max(0.0, total), line_height > 0 ? double{size.y} / line_height : 0, newest_command(list)};
  scroll_top_ = view::scroll_top(scroll, geometry_);
}

std::optional<NewestCommand> newest_command(const model::blocks::BlockList& list) {
  using model::block::BlockState;
  const auto& blocks = list.blocks();
  const auto now = std::chrono::steady_clock::now();
  // Walks from newest to oldest and returns the first block that qualifies. The test comes before
  // the decrement, so an empty list never enters the loop.
  for (std::size_t i = blocks.size(); i-- > 0;) {
    const model::block::Block& block = blocks[i];
    const bool running = is_long_running(block, now) &&
                         (block.state() == BlockState::BeforeExecution || block.state() == BlockState::Executing);
    // The prompt waiting for the next command has run nothing yet.
    if (i + 1 == blocks.size() && block.state() == BlockState::BeforeExecution && !running) continue;
    const double height = block.height_in_lines();
    // Skips blocks with practically no height; written as a negation, it also skips a NaN.
    if (!(height >= 0x1p-52)) continue;
    const double top = list.heights().block_top(i);
    return NewestCommand{top, top + height, block.output_grid().grid().dropped_rows(), running};
  }
  return std::nullopt;
}

std::vector<VisibleItem> ViewportState::visible_items() const {
  std::vector<VisibleItem> items;
  const auto& tree = list_->heights().tree();
  ItemCursor cursor = tree.cursor<sum_tree::Pair<Height, BlockHeightSummary>>();
  // Right bias picks the item that starts at the scroll top over the one that ends there: with
  // items of 3 and 5 lines and a top of 3, the second comes first.
  cursor.seek(Height{scroll_top_}, sum_tree::Bias::Right);
  const double bottom = scroll_top_ + geometry_.viewport_lines;
  const auto px = [&](double lines) { return static_cast<float>(lines * line_height_); };
  while (const BlockHeightItem* item = cursor.item()) {
    const double top = cursor.position().first.value;
    // Until something has been collected, one item at or below the bottom is still considered, and
    // the check at the end of the loop then stops. A viewport of zero lines can thus still yield
    // an item.
    if (top >= bottom && !items.empty()) break;
    const double height = item->height();
    const std::uint64_t item_index = cursor.position().second.item_count;
    // The cursor's position sums up what lies before the item, so its counts serve as zero-based
    // indices. For block, gap, block, the third item has item index 2 and block index 1.
    const std::size_t block_index = cursor.position().second.block_count;
    // The active block paints before it counts rows: its command shows as soon as it runs.
    const bool active_block = item->as<height_item::Block>() && block_index + 1 == list_->blocks().size();
    if (height > 0 || active_block) {
      std::optional<VisibleItemKind> kind;
      if (item->as<height_item::Block>()) {
        if (block_index < list_->blocks().size()) kind = visible_item::Block{block_index, item_index};
      } else if (item->as<height_item::Gap>()) {
        kind = visible_item::Gap{item_index, px(height)};
      } else if (item->as<height_item::RestoredSessionSeparator>()) {
        kind = visible_item::RestoredSeparator{item_index, px(height)};
      } else if (const auto* banner = item->as<height_item::InlineBanner>()) {
        kind = visible_item::Banner{item_index, banner->id, px(height)};
      } else if (const auto* text = item->as<height_item::TextItem>()) {
        kind = visible_item::Separator{item_index, text->id, px(height)};
      } else if (const auto* rich = item->as<height_item::RichContent>()) {
        kind = visible_item::RichContent{rich->id, item_index, px(height)};
      }
      // The top is not relative to the viewport, so the first item's may lie above the scroll top.
      if (kind) items.push_back({std::move(*kind), top, height});
    }
    if (top >= bottom) break;
    cursor.next();
  }
  return items;
}

double ViewportState::block_top(std::size_t index) const { return list_->heights().block_top(index); }

std::optional<std::size_t> ViewportState::block_at_row(double row) const {
  // Turns away negative rows and NaN. A row past the end, or on a gap, banner or other item that
  // is not a block, also yields nothing.
  if (!(row >= 0)) return std::nullopt;
  const auto& tree = list_->heights().tree();
  ItemCursor cursor = tree.cursor<sum_tree::Pair<Height, BlockHeightSummary>>();
  cursor.seek(Height{row}, sum_tree::Bias::Right);
  const BlockHeightItem* item = cursor.item();
  if (item == nullptr || !item->as<height_item::Block>() || !(item->height() > 0)) return std::nullopt;
  const std::size_t index = cursor.position().second.block_count;
  if (index >= list_->blocks().size()) return std::nullopt;
  return index;
}

}  // namespace kivo::terminal::view
