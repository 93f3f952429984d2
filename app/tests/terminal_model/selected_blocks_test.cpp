#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "terminal/model/terminal_model_selected_blocks.h"

namespace kivo::terminal::model {
namespace {

using Ranges = std::vector<BlockRange>;

BlockRange r(std::size_t a, std::size_t b) { return {BlockIndex{a}, BlockIndex{b}}; }
std::optional<BlockIndex> at(std::size_t i) { return BlockIndex{i}; }

TEST(SelectedBlockRanges, SelectingExtendsAndJoinsRanges) {
    SelectedBlockRanges s;
    s.toggle(BlockIndex{3});
    EXPECT_EQ(s.ranges(), (Ranges{r(3, 3)}));
    // Shift-extension from the pivot's range: from its far end to the index.
    s.toggle(BlockIndex{6}, at(3));
    EXPECT_EQ(s.ranges(), (Ranges{r(3, 6)}));
    s.toggle(BlockIndex{10});
    // Pivot and anchor in different ranges: both replaced by one from the anchor's low end to the
    // pivot's high end.
    s.toggle(BlockIndex{8}, at(10), at(4));
    EXPECT_EQ(s.ranges(), (Ranges{r(3, 10)}));
    // Pivot and anchor in the same range: the index is added on its own.
    s.toggle(BlockIndex{12}, at(5), at(4));
    EXPECT_EQ(s.ranges(), (Ranges{r(3, 10), r(12, 12)}));
    s.clear();
    EXPECT_TRUE(s.ranges().empty());
}

TEST(SelectedBlockRanges, DeselectingShrinksSplitsOrRemoves) {
    SelectedBlockRanges s;
    s.toggle(BlockIndex{2});
    s.toggle(BlockIndex{8}, at(2));
    s.toggle(BlockIndex{2});  // the start moves inward
    EXPECT_EQ(s.ranges(), (Ranges{r(3, 8)}));
    s.toggle(BlockIndex{8});  // the end moves inward
    EXPECT_EQ(s.ranges(), (Ranges{r(3, 7)}));
    s.toggle(BlockIndex{5});  // strictly inside: split at the index
    EXPECT_EQ(s.ranges(), (Ranges{r(6, 7), r(3, 4)}));
    EXPECT_FALSE(s.contains(BlockIndex{5}));
    EXPECT_TRUE(s.contains(BlockIndex{6}) && s.contains(BlockIndex{4}));
    s.toggle(BlockIndex{9});
    s.toggle(BlockIndex{9});  // a single-index range goes away
    EXPECT_EQ(s.ranges(), (Ranges{r(6, 7), r(3, 4)}));
}

TEST(SelectedBlockRanges, DescendingRangesShrinkTowardsTheirOtherEnd) {
    SelectedBlockRanges s;
    s.toggle(BlockIndex{9});
    s.toggle(BlockIndex{4}, at(9));  // extended upwards: first 9, last 4
    EXPECT_EQ(s.ranges(), (Ranges{r(9, 4)}));
    s.toggle(BlockIndex{9});
    EXPECT_EQ(s.ranges(), (Ranges{r(8, 4)}));
    s.toggle(BlockIndex{6});
    EXPECT_EQ(s.ranges(), (Ranges{r(5, 4), r(8, 7)}));
}

}  // namespace
}  // namespace kivo::terminal::model
