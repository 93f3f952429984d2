/*
 * Turns the line-height ratio into block spacing measured in lines, for a normal and a compact
 * layout.
 */
#include "terminal/view/block_padding.h"

#include <algorithm>

#include "features/feature_flag.h"

namespace kivo::terminal::view {
namespace {

// Taller lines shrink the paddings, so a block does not grow with the ratio twice.
float scale_for(float line_height_ratio) { return std::min(1.2f / line_height_ratio, 1.0f); }

bool dividers_shown(BlockDividerSetting setting) {
  return setting.show_block_dividers || !kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::MinimalistUI);
}

}  // namespace

BlockPadding BlockPadding::normal(float line_height_ratio, BlockDividerSetting setting) {
  const float b = scale_for(line_height_ratio);
  // A ratio of 1.5 gives b = 0.8, so the top padding is 0.88 lines; ratios up to 1.2 give b = 1.
  return {1.1f * b, 0.19f * b, 0.5f * b, b, {10, 20, 12, 0}, dividers_shown(setting)};
}

BlockPadding BlockPadding::compact(float line_height_ratio, BlockDividerSetting setting) {
  const float b = scale_for(line_height_ratio);
  return {0.3f * b, 0, 0, 0.2f * b, {0, 4, 6, 1.1f}, dividers_shown(setting)};
}

// The target takes the middle padding before the bottom one, the reverse of the order declared
// here.
model::block::BlockPaddings BlockPadding::block_paddings() const {
  return {padding_top, command_padding_top, padding_middle, padding_bottom};
}

}  // namespace kivo::terminal::view
