// Structural operations of the split tree, with painted rectangles given directly.
#include <gtest/gtest.h>

#include <map>

#include "pane_group/split_tree.h"

namespace kivo::pane_group {
namespace {

PaneId pane(std::uint64_t n) { return {PaneType::Terminal, kivoui::EntityId{n}}; }

std::vector<std::uint64_t> ids(const PaneTree& tree) {
  std::vector<std::uint64_t> out;
  for (const auto& id : tree.leaves()) out.push_back(id.pane_view_id.value);
  return out;
}

// [1, 2] side by side, then 3 inserted per case.
TEST(SplitTree, InsertPlacesTheNewPaneBesideItsTarget) {
  struct Case {
    Direction direction;
    std::vector<std::uint64_t> leaves;
    bool nested;  // the target was split across the row's axis
  };
  for (const Case& c : std::vector<Case>{{Direction::Right, {1, 3, 2}, false},
                                         {Direction::Left, {3, 1, 2}, false},
                                         {Direction::Down, {1, 3, 2}, true},
                                         {Direction::Up, {3, 1, 2}, true}}) {
    PaneTree tree = PaneTree::single(pane(1));
    ASSERT_TRUE(tree.insert_pane_next_to(pane(1), pane(2), Direction::Right));
    ASSERT_TRUE(tree.insert_pane_next_to(pane(1), pane(3), c.direction));
    EXPECT_EQ(ids(tree), c.leaves);
    EXPECT_EQ(tree.num_panes(), 3u);
    const PaneBranch& root = *tree.root().branch();
    EXPECT_EQ(root.nodes.size(), c.nested ? 2u : 3u);
    EXPECT_EQ(root.borders.size(), root.nodes.size() - 1);
    if (c.nested) {
      EXPECT_EQ(root.nodes[0].second.branch()->axis, SplitDirection::Vertical);
    }
  }
  PaneTree tree = PaneTree::single(pane(1));
  EXPECT_FALSE(tree.insert_pane_next_to(pane(9), pane(2), Direction::Right));
  EXPECT_EQ(tree.num_panes(), 1u);
}

TEST(SplitTree, RemovingCollapsesBranchesLeftWithOneNode) {
  // [1 (flex 0.5), [2 | 3] vertical (flex 1.5)]
  PaneTree tree = PaneTree::single(pane(1));
  tree.insert_pane_next_to(pane(1), pane(2), Direction::Right);
  tree.insert_pane_next_to(pane(2), pane(3), Direction::Down);
  const_cast<PaneBranch*>(tree.root().branch())->nodes[1].first = 1.5f;
  ASSERT_TRUE(tree.remove_pane(pane(2)));
  // 3 takes the place and the flex of the branch it was in.
  const PaneBranch& root = *tree.root().branch();
  ASSERT_EQ(root.nodes.size(), 2u);
  EXPECT_EQ(*root.nodes[1].second.leaf(), pane(3));
  EXPECT_FLOAT_EQ(root.nodes[1].first, 1.5f);
  EXPECT_EQ(root.borders.size(), 1u);
  ASSERT_TRUE(tree.remove_pane(pane(1)));
  EXPECT_EQ(*tree.root().leaf(), pane(3));
  EXPECT_EQ(tree.num_panes(), 1u);
  // The last pane is not removed by the tree.
  EXPECT_FALSE(tree.remove_pane(pane(3)));
  EXPECT_FALSE(tree.remove_pane(pane(9)));
}

TEST(SplitTree, DraggingABorderMovesWeightBetweenItsNeighboursDownToFiftyPixels) {
  PaneTree tree = PaneTree::single(pane(1));
  tree.insert_pane_next_to(pane(1), pane(2), Direction::Right);
  std::map<std::uint64_t, kivoui::Rect> painted{{1, {{0, 0}, {300, 100}}}, {2, {{300, 0}, {600, 100}}}};
  Geometry geometry = [&](const PaneId& id) -> std::optional<kivoui::Rect> { return painted.at(id.pane_view_id.value); };
  std::uint64_t border = tree.root().branch()->borders[0].id;
  ASSERT_TRUE(tree.resize_border(border, 30, geometry));
  EXPECT_NEAR(tree.root().branch()->nodes[0].first, 1.1f, 1e-5);
  EXPECT_NEAR(tree.root().branch()->nodes[1].first, 0.9f, 1e-5);
  // A drag that would leave a pane under 50 pixels changes nothing.
  ASSERT_TRUE(tree.resize_border(border, 251, geometry));
  EXPECT_NEAR(tree.root().branch()->nodes[0].first, 1.1f, 1e-5);
  EXPECT_FALSE(tree.resize_border(border + 1000, 10, geometry));
}

TEST(SplitTree, FocusCandidatesKeepOnlyPanesWhoseExtentOverlaps) {
  // [[1 above 3] | [2 above 4]]
  PaneTree tree = PaneTree::single(pane(1));
  tree.insert_pane_next_to(pane(1), pane(2), Direction::Right);
  tree.insert_pane_next_to(pane(1), pane(3), Direction::Down);
  tree.insert_pane_next_to(pane(2), pane(4), Direction::Down);
  std::map<std::uint64_t, kivoui::Rect> painted{{1, {{0, 0}, {100, 50}}},
                                                {3, {{0, 50}, {100, 100}}},
                                                {2, {{100, 0}, {200, 50}}},
                                                {4, {{100, 50}, {200, 100}}}};
  Geometry geometry = [&](const PaneId& id) -> std::optional<kivoui::Rect> { return painted.at(id.pane_view_id.value); };
  EXPECT_EQ(tree.focus_candidates(pane(3), Direction::Right, geometry), std::vector<PaneId>{pane(4)});
  EXPECT_TRUE(tree.focus_candidates(pane(4), Direction::Right, geometry).empty());
  Geometry unknown = [](const PaneId&) -> std::optional<kivoui::Rect> { return std::nullopt; };
  EXPECT_EQ(tree.focus_candidates(pane(3), Direction::Right, unknown).size(), 2u);
}

}  // namespace
}  // namespace kivo::pane_group
