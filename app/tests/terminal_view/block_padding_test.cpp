/*
 * Checks the spacing computed for a terminal block in its normal and compact forms, and when
 * dividers are shown. The tests build a padding from a line ratio and a divider setting and
 * compare its fields directly, without a view. The divider test also forces a feature flag,
 * through a guard that clears the override when its scope ends.
 */
#include "terminal/view/block_padding.h"

#include <gtest/gtest.h>

#include "features/feature_flag.h"

namespace kivo::terminal::view {
namespace {

using kivo_core::features::FeatureFlag;
using kivo_core::features::Override;

// The destructor sets the override to none, not to an earlier value, so an inner guard would also
// end an outer one.
struct FlagOverride {
  explicit FlagOverride(Override value) { kivo_core::features::set_override(FeatureFlag::MinimalistUI, value); }
  ~FlagOverride() { kivo_core::features::set_override(FeatureFlag::MinimalistUI, Override::none); }
};

// The expected values scale by 1.2 / ratio, capped at 1: a ratio of 2.4 halves 1.1 to 0.55, while
// 1.0 leaves it at 1.1. The layout values do not scale.
TEST(BlockPadding, NormalSpacingShrinksOnlyForTallLines) {
  struct Case { float ratio; float top, command_top, bottom, middle; };
  for (const Case& c : {Case{1.2f, 1.1f, 0.19f, 0.5f, 1.0f}, Case{2.4f, 0.55f, 0.095f, 0.25f, 0.5f},
                        Case{1.0f, 1.1f, 0.19f, 0.5f, 1.0f}}) {
    SCOPED_TRACE(c.ratio);
    const BlockPadding p = BlockPadding::normal(c.ratio, {});
    EXPECT_FLOAT_EQ(p.padding_top, c.top);
    EXPECT_FLOAT_EQ(p.command_padding_top, c.command_top);
    EXPECT_FLOAT_EQ(p.padding_bottom, c.bottom);
    EXPECT_FLOAT_EQ(p.padding_middle, c.middle);
    EXPECT_EQ(p.layout_values, (std::array<float, 4>{10, 20, 12, 0}));
  }
}

TEST(BlockPadding, CompactSpacingAndTheBlocksShareOfIt) {
  const BlockPadding p = BlockPadding::compact(2.4f, {});
  EXPECT_FLOAT_EQ(p.padding_top, 0.15f);
  EXPECT_FLOAT_EQ(p.command_padding_top, 0);
  EXPECT_FLOAT_EQ(p.padding_bottom, 0);
  EXPECT_FLOAT_EQ(p.padding_middle, 0.1f);
  EXPECT_EQ(p.layout_values, (std::array<float, 4>{0, 4, 6, 1.1f}));

  // The block keeps middle and bottom in its own order.
  const auto block = BlockPadding::normal(1.2f, {}).block_paddings();
  EXPECT_FLOAT_EQ(block.padding_top, 1.1f);
  EXPECT_FLOAT_EQ(block.command_padding_top, 0.19f);
  EXPECT_FLOAT_EQ(block.padding_middle, 1.0f);
  EXPECT_FLOAT_EQ(block.padding_bottom, 0.5f);
}

TEST(BlockPadding, DividersHideOnlyInTheMinimalistLookWithTheSettingOff) {
  {
    FlagOverride off(Override::forced_off);
    EXPECT_TRUE(BlockPadding::normal(1.2f, {false}).show_dividers);
  }
  FlagOverride on(Override::forced_on);
  EXPECT_FALSE(BlockPadding::normal(1.2f, {false}).show_dividers);
  EXPECT_FALSE(BlockPadding::compact(1.2f, {false}).show_dividers);
  EXPECT_TRUE(BlockPadding::normal(1.2f, {true}).show_dividers);
}

}  // namespace
}  // namespace kivo::terminal::view
