// The part of the block list a frame shows. Layout and paint walk only the items between the
// scroll top and the viewport's bottom, found by seeking the list's height index, so their cost
// follows the window's height, not the length of the session. Used under the model's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "core/geometry.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/view/scroll_position.h"

namespace kivo::terminal::view {

// Vertical spacing of blocks, in lines of the terminal font unless named in pixels.
struct BlockSpacing {
  float prompt_top = 0;
  float prompt_bottom = 0;
  float command_bottom = 0;
  float output_bottom = 0;
  float header_left_px = 0;
  float header_right_px = 0;
  float toolbelt_top_px = 0;
  float avatar_offset = 0;
  bool show_dividers = true;
};

enum class SpacingMode : std::uint8_t { Normal, Compact };

// `line_height_factor` is the font's line-height ratio; taller lines get tighter spacing.
BlockSpacing block_spacing(SpacingMode mode, float line_height_factor, bool show_dividers);

namespace visible_item {
struct Block {
  std::size_t block_index = 0;
  std::uint64_t item_index = 0;
  bool operator==(const Block&) const = default;
};
struct RestoredSeparator {
  std::uint64_t item_index = 0;
  float height = 0;
  bool operator==(const RestoredSeparator&) const = default;
};
struct Gap {
  std::uint64_t item_index = 0;
  float height = 0;
  bool operator==(const Gap&) const = default;
};
struct Banner {
  std::uint64_t item_index = 0;
  std::uint64_t banner_id = 0;
  float height = 0;
  bool operator==(const Banner&) const = default;
};
struct Separator {
  std::uint64_t item_index = 0;
  std::uint64_t separator_id = 0;
  float height = 0;
  bool operator==(const Separator&) const = default;
};
struct RichContent {
  std::uint64_t rich_content_id = 0;
  std::uint64_t item_index = 0;
  float height = 0;
  bool operator==(const RichContent&) const = default;
};
}  // namespace visible_item

using VisibleItemKind = std::variant<visible_item::Block, visible_item::RestoredSeparator, visible_item::Gap,
                                     visible_item::Banner, visible_item::Separator, visible_item::RichContent>;

// One laid-out item with its top in lines from the top of the list.
struct VisibleItem {
  VisibleItemKind kind;
  double top_lines = 0;
  double height_lines = 0;
};

// The newest block of the list whose command ran or runs, read under the model's lock.
std::optional<NewestCommand> newest_command(const model::blocks::BlockList& list);

class ViewportState {
 public:
  // `size` is the element's laid-out size; `line_height` the terminal font's cell height.
  ViewportState(const model::blocks::BlockList& list, ScrollPosition scroll, kivoui::Vec2 size, float line_height);

  ScrollGeometry geometry() const { return geometry_; }
  // The list row shown at the viewport's top.
  double scroll_top() const { return scroll_top_; }
  // The items that reach into the viewport, top to bottom; zero-height items are left out.
  std::vector<VisibleItem> visible_items() const;
  // The top of block `index` in list rows.
  double block_top(std::size_t index) const;
  // The block under list row `row`, if a block lies there.
  std::optional<std::size_t> block_at_row(double row) const;

 private:
  const model::blocks::BlockList* list_;
  float line_height_;
  ScrollGeometry geometry_;
  double scroll_top_ = 0;
};

}  // namespace kivo::terminal::view
