// Structural operations of the split tree, with painted rectangles given directly.
#include <gtest/gtest.h>

#include <map>

#include "pane_group/pane_header.h"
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

// A fast drag moves the pointer several times before the next frame paints the panes anew.
TEST(SplitTree, MovesOfADragBetweenTwoFramesAddUp) {
  PaneTree tree = PaneTree::single(pane(1));
  tree.insert_pane_next_to(pane(1), pane(2), Direction::Right);
  const std::map<std::uint64_t, kivoui::Rect> painted{{1, {{0, 0}, {300, 100}}}, {2, {{300, 0}, {600, 100}}}};
  Geometry geometry = [&](const PaneId& id) -> std::optional<kivoui::Rect> { return painted.at(id.pane_view_id.value); };
  std::uint64_t border = tree.root().branch()->borders[0].id;
  for (int step = 0; step < 10; ++step) ASSERT_TRUE(tree.resize_border(border, 20, geometry));
  // 500 of the 600 pixels, the border 200 pixels along.
  EXPECT_NEAR(tree.root().branch()->nodes[0].first, 500.0f / 600 * 2, 1e-4);
  // The last pixels short of the other pane's minimum are refused as one move would be.
  ASSERT_TRUE(tree.resize_border(border, 60, geometry));
  EXPECT_NEAR(tree.root().branch()->nodes[0].first, 500.0f / 600 * 2, 1e-4);
  ASSERT_TRUE(tree.resize_border(border, -450, geometry));
  EXPECT_NEAR(tree.root().branch()->nodes[0].first, 50.0f / 600 * 2, 1e-4);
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

TEST(SplitTree, MovingAPaneReplacesItBesideItsTargetWithFlexOne) {
  PaneTree tree = PaneTree::single(pane(1));
  tree.insert_pane_next_to(pane(1), pane(2), Direction::Right);  // [1, 2]
  // Already right of its target, or onto itself: nothing changes.
  EXPECT_FALSE(tree.move_pane(pane(2), pane(1), Direction::Right));
  EXPECT_FALSE(tree.move_pane(pane(1), pane(1), Direction::Left));
  EXPECT_FALSE(tree.move_pane(pane(9), pane(1), Direction::Left));
  EXPECT_FALSE(tree.move_pane(pane(1), pane(9), Direction::Left));
  EXPECT_EQ(ids(tree), (std::vector<std::uint64_t>{1, 2}));
  // Down of 2 in a two-pane row: the root becomes the column [2, 1].
  ASSERT_TRUE(tree.move_pane(pane(1), pane(2), Direction::Down));
  EXPECT_EQ(ids(tree), (std::vector<std::uint64_t>{2, 1}));
  EXPECT_EQ(tree.root().branch()->axis, SplitDirection::Vertical);
  EXPECT_EQ(tree.num_panes(), 2u);
  // Into a nested column: [3 | [2 above 1]] -> 3 moves left of 1.
  tree.add_pane_at_edge(pane(3), Direction::Left);
  ASSERT_TRUE(tree.move_pane(pane(3), pane(1), Direction::Left));
  EXPECT_EQ(ids(tree), (std::vector<std::uint64_t>{2, 3, 1}));
  EXPECT_EQ(tree.num_panes(), 3u);
  const PaneBranch& root = *tree.root().branch();
  EXPECT_EQ(root.borders.size(), root.nodes.size() - 1);
}

TEST(SplitTree, HiddenPanesAreListedByReason) {
  PaneTree tree = PaneTree::single(pane(1));
  tree.insert_pane_next_to(pane(1), pane(2), Direction::Right);
  EXPECT_FALSE(tree.toggle_hidden_for_job(pane(2)));
  tree.hide_pane(pane(1), HiddenPaneReason::Dragging);
  EXPECT_TRUE(tree.is_hidden(pane(1)) && tree.is_hidden(pane(2)));
  tree.show_dragged_panes();
  EXPECT_FALSE(tree.is_hidden(pane(1)));
  EXPECT_TRUE(tree.is_hidden(pane(2)));
  EXPECT_TRUE(tree.toggle_hidden_for_job(pane(2)));
  EXPECT_TRUE(tree.hidden_panes().empty());
  // Hiding keeps the leaf where it is.
  EXPECT_EQ(ids(tree), (std::vector<std::uint64_t>{1, 2}));
}

TEST(SplitTree, DropDirectionFollowsTheDraggedCentreAndIgnoresTargetsWithoutSize) {
  const kivoui::Rect target{{0, 0}, {200, 100}};
  auto at = [](float x, float y) { return kivoui::Rect{{x - 10, y - 5}, {x + 10, y + 5}}; };
  struct Case {
    float x, y;
    std::optional<Direction> expected;
  };
  for (const Case& c : std::vector<Case>{{100, 50, std::nullopt},      // the centre
                                         {130, 55, std::nullopt},      // within 18 %
                                         {180, 50, Direction::Right},  // the right third
                                         {20, 50, Direction::Left},
                                         {100, 90, Direction::Down},
                                         {100, 10, Direction::Up},
                                         {190, 95, Direction::Right}}) {  // fx 0.45 = fy 0.45: ties go sideways
    EXPECT_EQ(pane_drop_direction(target, at(c.x, c.y)), c.expected) << c.x << "," << c.y;
  }
  EXPECT_EQ(pane_drop_direction({{50, 0}, {50, 100}}, at(60, 50)), std::nullopt);
  EXPECT_EQ(pane_drop_direction({{0, 20}, {200, 20}}, at(10, 20)), std::nullopt);
}

// A tab from x 100 to 200 is cut at 125 and 175; the second tab starts at 204.
TEST(TabBarDropPlace, TheMiddleHalfOfATabTakesThePaneAndItsOuterQuartersPlaceItBesideIt) {
  const std::vector<kivoui::Rect> tabs{{{100, 0}, {200, 28}}, {{204, 0}, {304, 28}}};
  const TabRectLookup painted = [&](std::size_t i) -> std::optional<kivoui::Rect> {
    if (i < tabs.size()) return tabs[i];
    return std::nullopt;
  };
  // A dragged rectangle 40 wide centred at x.
  auto centred = [](float x) { return kivoui::Rect{{x - 20, 5}, {x + 20, 33}}; };
  const TabBarLocation first{TabBarLocation::TabIndex{0}};
  struct Case {
    TabBarLocation location;
    float x;
    TabBarDropPlace expected;
  };
  for (const Case& c : std::vector<Case>{{first, 110, {false, 0}},
                                         {first, 125, {true, 0}},
                                         {first, 174.9f, {true, 0}},
                                         {first, 175, {false, 1}},
                                         // Named by a neighbour it touches, the tab under the centre is cut.
                                         {first, 250, {true, 1}},
                                         {first, 290, {false, 2}},
                                         {{TabBarLocation::TabIndex{1}}, 105, {false, 0}},
                                         // In the gap between two tabs: after the named one.
                                         {first, 202, {false, 1}},
                                         {{TabBarLocation::AfterTabIndex{4}}, 150, {false, 4}},
                                         // A tab not painted yet takes the drop.
                                         {{TabBarLocation::TabIndex{7}}, 150, {true, 7}}}) {
    EXPECT_EQ(tab_bar_drop_place(c.location, centred(c.x), painted), c.expected) << c.x;
  }
}

}  // namespace
}  // namespace kivo::pane_group
