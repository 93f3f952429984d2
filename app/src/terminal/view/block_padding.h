// The spacing record of the block list: the gaps above, inside and below each block and whether
// dividers are drawn. Rebuilt by its callers whenever the line-height ratio or the spacing and
// divider settings change; plain values, any thread.
#pragma once

#include <array>

#include "terminal/model/block/block.h"

namespace kivo::terminal::view {

// The settings the record follows, read by the caller from the block-list settings.
struct BlockDividerSetting {
  bool show_block_dividers = false;
};

struct BlockPadding {
  // Lines.
  float padding_top = 0;
  float command_padding_top = 0;
  float padding_bottom = 0;
  float padding_middle = 0;
  // Carried unchanged to the block layout.
  std::array<float, 4> layout_values{};
  bool show_dividers = true;

  static BlockPadding normal(float line_height_ratio, BlockDividerSetting setting);
  static BlockPadding compact(float line_height_ratio, BlockDividerSetting setting);

  // The part a block keeps about its own spacing.
  model::block::BlockPaddings block_paddings() const;

  bool operator==(const BlockPadding&) const = default;
};

}  // namespace kivo::terminal::view
