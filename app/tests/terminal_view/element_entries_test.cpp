// The block list's scroll data as a scroll container reads it.
#include <gtest/gtest.h>

#include "terminal/view/element_entries.h"

namespace kivo::terminal::view {
namespace {

TEST(BlockListScrollData, PixelsFromLinesAndNoneBeforeLayout) {
  EXPECT_FALSE(block_list_scroll_data(std::nullopt, 10, kivoui::Vec2{100, 200}, 0));
  EXPECT_FALSE(block_list_scroll_data(20.0f, 10, std::nullopt, 0));
  EXPECT_FALSE(block_list_scroll_data(20.0f, 10, kivoui::Vec2{100, 200}, std::nullopt));
  const auto data = block_list_scroll_data(20.0f, 50, kivoui::Vec2{100, 200}, 3);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->scroll_start, 60.0f);
  EXPECT_EQ(data->visible_px, 200.0f);
  EXPECT_EQ(data->total_size, 1000.0f);
  // Within 0.01 lines of the visible height: no scroll range.
  const auto near = block_list_scroll_data(20.0f, 10.005, kivoui::Vec2{100, 200}, 0);
  ASSERT_TRUE(near);
  EXPECT_EQ(near->visible_px, near->total_size);
  EXPECT_EQ(block_list_scroll_data(20.0f, 10.02, kivoui::Vec2{100, 200}, 0)->visible_px, 200.0f);
}

}  // namespace
}  // namespace kivo::terminal::view
