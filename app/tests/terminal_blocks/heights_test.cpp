#include <gtest/gtest.h>

#include "terminal/model/blocks/heights.h"

namespace {

using namespace kivo::terminal::model::blocks;

std::vector<std::string> kinds(const BlockHeights& heights) {
  std::vector<std::string> out;
  for (const BlockHeightItem& item : heights.tree().items()) {
    std::string k = item.as<height_item::Block>()          ? "B"
                    : item.as<height_item::Gap>()          ? "G"
                    : item.as<height_item::InlineBanner>() ? "I"
                    : item.as<height_item::RichContent>()  ? "R"
                                                           : "?";
    out.push_back(k + std::to_string(static_cast<int>(item.height())));
  }
  return out;
}

BlockHeights with_blocks(std::initializer_list<double> heights) {
  BlockHeights h;
  for (double height : heights) h.push_block(height);
  return h;
}

TEST(BlockHeights, GapAbsorbsGrowthOfTheActiveBlockAndGrowsBackToItsMaximum) {
  BlockHeights h = with_blocks({3, 4});
  ASSERT_TRUE(h.clear_with_gap(2, /*active_started=*/true, 20));
  EXPECT_EQ(kinds(h), (std::vector<std::string>{"B3", "B2", "G20"}));
  // The command that cleared goes on printing: the lines printed since the clear shrink the gap
  // below it, so they show at the top; any other change of its height or an older block's moves
  // nothing after it.
  h.update_block_height(1, 3);
  EXPECT_EQ(h.active_gap()->height, 20);
  h.update_block_height(1, 8, 5);
  EXPECT_EQ(h.active_gap()->height, 15);
  h.update_block_height(0, 9);
  EXPECT_EQ(h.active_gap()->height, 15);
  h.update_block_height(1, 9, 5);
  EXPECT_EQ(h.active_gap()->height, 15);
  h.push_block(1);  // Its finish appends the next active block after the gap.
  h.update_block_height(2, 3, 7);
  EXPECT_EQ(h.active_gap()->height, 13);

  BlockHeights before = with_blocks({3, 4});
  ASSERT_TRUE(before.clear_with_gap(2, /*active_started=*/false, 20));
  EXPECT_EQ(kinds(before), (std::vector<std::string>{"B3", "G20", "B2"}));
  struct Step {
    double active_height;
    double gap;
  };
  for (const Step s : {Step{7, 15}, Step{2, 20}, Step{0, 20}}) {
    before.update_block_height(1, s.active_height);
    ASSERT_TRUE(before.active_gap());
    EXPECT_EQ(before.active_gap()->height, s.gap) << s.active_height;
  }
  before.insert_rich_content(9, 4, false, 2);
  before.update_block_height(1, 40);  // The gap reaches 0 and goes; the rich item moves down.
  EXPECT_FALSE(before.active_gap());
  EXPECT_EQ(kinds(before), (std::vector<std::string>{"B3", "B40", "R4"}));
  EXPECT_EQ(before.rich_item_position({kRichContentKind, 9}), 2u);
}

TEST(BlockHeights, RemovalChecksTheItemAtTheStoredIndex) {
  BlockHeights h = with_blocks({1, 1, 1});
  h.insert_inline_banner(5, 2);  // Before the active block.
  h.insert_rich_content(6, 3, false, 3);
  EXPECT_EQ(kinds(h), (std::vector<std::string>{"B1", "B1", "I2", "B1", "R3"}));
  EXPECT_EQ(h.block_top(2), 4.5);
  // A later insertion before the active block goes after the banner and moves the items behind.
  h.insert_rich_content(7, 1, false, 2);
  EXPECT_EQ(kinds(h), (std::vector<std::string>{"B1", "B1", "I2", "R1", "B1", "R3"}));
  EXPECT_EQ(h.rich_item_position({kRichContentKind, 6}), 5u);
  h.remove_rich_item({kInlineBannerKind, 5});
  EXPECT_EQ(kinds(h), (std::vector<std::string>{"B1", "B1", "R1", "B1", "R3"}));
  EXPECT_EQ(h.rich_item_position({kRichContentKind, 6}), 4u);
  // Removing with the key of a different id, or a kind that does not match, leaves the tree.
  h.remove_rich_item({kInlineBannerKind, 6});
  EXPECT_EQ(h.tree().summary().item_count, 5u);
  ASSERT_TRUE(h.last_rich_item(false, 0));
  EXPECT_EQ(h.last_rich_item(false, 0)->second.id, 6u);
  EXPECT_EQ(h.last_rich_item(false, 0)->first, 3u);
}

TEST(BlockHeights, ClearDropsTheEntriesOfItemsItDrops) {
  BlockHeights h = with_blocks({1, 1});
  h.insert_rich_content(1, 2, false, 1);  // Before the active block: kept.
  h.insert_rich_content(2, 2, false, 2);  // After it: dropped by the clear.
  ASSERT_TRUE(h.clear_with_gap(1, true, 10));
  EXPECT_EQ(kinds(h), (std::vector<std::string>{"B1", "R2", "B1", "G10"}));
  EXPECT_EQ(h.rich_item_position({kRichContentKind, 1}), 1u);
  EXPECT_EQ(h.rich_item_position({kRichContentKind, 2}), std::nullopt);
  // A second clear never leaves two gaps, and without a height the block goes back alone.
  ASSERT_FALSE(h.clear_with_gap(1, true, std::nullopt));
  EXPECT_EQ(kinds(h), (std::vector<std::string>{"B1", "R2", "B1"}));
  EXPECT_FALSE(h.active_gap());
}

}  // namespace
