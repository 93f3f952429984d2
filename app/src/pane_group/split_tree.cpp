/*
 * Edits and queries a tab's split layout, held as nested branches with pane ids at the leaves.
 * `PaneTree` deals with the root, which may be a lone leaf, and hands the rest to `PaneBranch`,
 * whose methods recurse until they reach the branch holding the pane or border. Each edit adds or
 * removes a border together with its node, and a branch left with one node is replaced by that
 * node on the way back up. The pane count is kept by `PaneTree` alone, so edits made directly on a
 * branch would leave it stale. Hidden panes sit in a separate list that structural edits do not
 * touch.
 */
#include "pane_group/split_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "fatal.h"
#include "log.h"

namespace kivo::pane_group {
namespace {

auto logger() { return kivo::log::get("kivo::pane_group::tree"); }

PaneNode leaf(const PaneId& id) { return PaneNode{id}; }

float along(kivoui::Vec2 v, SplitDirection axis) { return axis == SplitDirection::Horizontal ? v.x : v.y; }

// A pane not painted yet counts as zero by zero, so sums over a partly painted branch come out
// small.
kivoui::Vec2 node_size(const PaneNode& node, const Geometry& geometry) {
  if (const PaneId* id = node.leaf()) {
    auto rect = geometry(*id);
    return rect ? rect->size() : kivoui::Vec2{0, 0};
  }
  return node.branch()->size(geometry);
}

bool contains(const PaneNode& node, const PaneId& pane) {
  if (const PaneId* id = node.leaf()) return *id == pane;
  for (const auto& [flex, child] : node.branch()->nodes)
    if (contains(child, pane)) return true;
  return false;
}

// The panes of `node` that touch its side facing a pane in `direction`.
void edge_panes(const PaneNode& node, Direction direction, std::vector<PaneId>& out) {
  if (const PaneId* id = node.leaf()) {
    out.push_back(*id);
    return;
  }
  const PaneBranch& branch = *node.branch();
  if (branch.nodes.empty())
    kivo::fatal(is_before(direction) ? "PaneGroup has no nodes when moving focus."
                                     : "PaneBranch has no nodes when moving focus.");
  // Along the direction only the nearest child touches the pane: moving Left enters the subtree
  // from its right, hence the last node. Across the direction every child reaches that side, so
  // all are searched.
  if (branch.axis == axis_of(direction)) {
    edge_panes(is_before(direction) ? branch.nodes.back().second : branch.nodes.front().second, direction, out);
  } else {
    for (const auto& [flex, child] : branch.nodes) edge_panes(child, direction, out);
  }
}

// The subtree beside `pane` in `direction`, searching outwards from the pane's own branch.
const PaneNode* neighbouring_subtree(const PaneNode& node, const PaneId& pane, Direction direction, bool& found) {
  const PaneBranch* branch = node.branch();
  if (!branch) {
    found = node.leaf() && *node.leaf() == pane;
    return nullptr;
  }
  for (std::size_t i = 0; i < branch->nodes.size(); ++i) {
    const PaneNode& child = branch->nodes[i].second;
    if (!contains(child, pane)) continue;
    // The innermost branch answers first, which gives the nearest neighbour. Null from it means
    // only that it has none, and this level then tries its own siblings. In a row of A and a
    // column of B over C, going Left from C finds nothing in the column (wrong axis), then the row
    // returns A.
    if (const PaneNode* inner = neighbouring_subtree(child, pane, direction, found)) return inner;
    found = true;
    if (branch->axis != axis_of(direction)) return nullptr;
    if (is_before(direction) && i > 0) return &branch->nodes[i - 1].second;
    if (!is_before(direction) && i + 1 < branch->nodes.size()) return &branch->nodes[i + 1].second;
    return nullptr;
  }
  return nullptr;
}

}  // namespace

std::optional<Direction> pane_drop_direction(const kivoui::Rect& target, const kivoui::Rect& dragged) {
  // The test below is written as `!(width > 0)` rather than `width <= 0` so that a NaN extent is
  // refused too.
  float width = target.max.x - target.min.x, height = target.max.y - target.min.y;
  // A target without extent has no sides to drop on (and would give NaN or infinite fractions).
  if (!(width > 0) || !(height > 0)) return std::nullopt;
  // Offsets between the centres are taken as fractions of the target, so a wide target does not
  // favour its sides. On a 200 by 100 target, a centre 50 to the right and 30 below gives 0.25 and
  // 0.30: the drop is Down, though 50 is more in pixels.
  float fx = ((dragged.min.x + dragged.max.x) * 0.5f - (target.min.x + target.max.x) * 0.5f) / width;
  float fy = ((dragged.min.y + dragged.max.y) * 0.5f - (target.min.y + target.max.y) * 0.5f) / height;
  if (!std::isfinite(fx) || !std::isfinite(fy)) return std::nullopt;
  if (std::max(std::fabs(fx), std::fabs(fy)) < 0.18f) return std::nullopt;
  // Equal fractions fall through to Left or Right.
  if (std::fabs(fy) > std::fabs(fx)) return fy > 0 ? Direction::Down : Direction::Up;
  return fx > 0 ? Direction::Right : Direction::Left;
}

std::uint64_t next_border_id() { return kivoui::next_entity_id().value; }

// Takes whole nodes, so `existing` may be a subtree: `add_pane_at_edge` passes the entire old
// root.
std::unique_ptr<PaneBranch> PaneBranch::new_pair(PaneNode existing, PaneNode added, Direction direction) {
  auto branch = std::make_unique<PaneBranch>();
  branch->axis = axis_of(direction);
  if (is_before(direction)) {
    branch->nodes.emplace_back(1.0f, std::move(added));
    branch->nodes.emplace_back(1.0f, std::move(existing));
  } else {
    branch->nodes.emplace_back(1.0f, std::move(existing));
    branch->nodes.emplace_back(1.0f, std::move(added));
  }
  branch->borders.push_back({next_border_id()});
  return branch;
}

bool PaneBranch::insert_pane_next_to(const PaneId& target, const PaneId& added, Direction direction) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    PaneNode& node = nodes[i].second;
    if (PaneBranch* inner = node.branch()) {
      if (inner->insert_pane_next_to(target, added, direction)) return true;
      continue;
    }
    if (*node.leaf() != target) continue;
    // On the same axis the pane joins as a sibling of flex 1.0 and the other weights stay as they
    // are. Two nodes of 1.0 go from a half each to a third each.
    if (axis == axis_of(direction)) {
      std::size_t at = is_before(direction) ? i : i + 1;
      nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(at), {1.0f, leaf(added)});
      // Index `i` is right on both sides: placed before, the new pane is node `i` and the target
      // `i + 1`; placed after, it is the other way round. The new border lies between them either
      // way.
      borders.insert(borders.begin() + static_cast<std::ptrdiff_t>(i), {next_border_id()});
    } else {
      // On the other axis the target's leaf becomes a branch of two. Only the node is replaced,
      // not its flex, so the pair shares the room the target had.
      node = PaneNode{new_pair(leaf(target), leaf(added), direction)};
    }
    return true;
  }
  return false;
}

// May leave this branch itself with one node. The caller collapses it: the enclosing branch just
// below, or `PaneTree::remove_pane` for the root.
bool PaneBranch::remove_pane(const PaneId& pane) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    PaneNode& node = nodes[i].second;
    if (PaneBranch* inner = node.branch()) {
      if (!inner->remove_pane(pane)) continue;
      // A child left with one node takes its place, keeping the flex the child had here.
      if (inner->nodes.size() == 1) {
        // The survivor is moved out first because assigning to `node` destroys `inner`, which owns
        // it. It may be a branch itself, and is not merged into this one even when both have the
        // same axis.
        PaneNode only = std::move(inner->nodes.front().second);
        node = std::move(only);
      }
      return true;
    }
    if (*node.leaf() != pane) continue;
    nodes.erase(nodes.begin() + static_cast<std::ptrdiff_t>(i));
    if (borders.empty()) {
      logger()->error("Attempted to remove a pane when there are no dividers!");
    } else {
      // Drops the border after the removed node, or the one before it for the last node: with
      // three nodes and two borders, removing node 2 erases border 1. The remaining weights are
      // not rescaled, so the freed room is shared in proportion to them.
      borders.erase(borders.begin() + static_cast<std::ptrdiff_t>(std::min(i, borders.size() - 1)));
    }
    return true;
  }
  return false;
}

void PaneBranch::leaves(std::vector<PaneId>& out) const {
  for (const auto& [flex, node] : nodes) {
    if (const PaneId* id = node.leaf()) {
      out.push_back(*id);
    } else {
      node.branch()->leaves(out);
    }
  }
}

// Finds a neighbour only when it is a leaf in the same branch as the pane; a subtree beside it
// gives nothing. That is narrower than `focus_candidates`, and is what `move_pane` needs to see
// that a pane already stands at its goal.
std::optional<PaneId> PaneBranch::neighbour_leaf(const PaneId& pane, Direction direction) const {
  bool same_axis = axis == axis_of(direction);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const PaneNode& node = nodes[i].second;
    if (const PaneBranch* inner = node.branch()) {
      if (auto found = inner->neighbour_leaf(pane, direction)) return found;
      continue;
    }
    if (!same_axis || *node.leaf() != pane) continue;
    std::size_t j;
    if (is_before(direction)) {
      if (i == 0) return std::nullopt;
      j = i - 1;
    } else {
      if (i + 1 == nodes.size()) return std::nullopt;
      j = i + 1;
    }
    if (const PaneId* next = nodes[j].second.leaf()) return *next;
    return std::nullopt;
  }
  return std::nullopt;
}

// Adds up the extents along the axis and takes the other extent from the first node: a row of 100
// by 50 and 200 by 50 measures 300 by 50. Borders add nothing.
kivoui::Vec2 PaneBranch::size(const Geometry& geometry) const {
  if (nodes.empty()) kivo::fatal("PaneBranch has no nodes");
  kivoui::Vec2 total = node_size(nodes.front().second, geometry);
  for (std::size_t i = 1; i < nodes.size(); ++i) {
    kivoui::Vec2 s = node_size(nodes[i].second, geometry);
    if (axis == SplitDirection::Horizontal) {
      total.x += s.x;
    } else {
      total.y += s.y;
    }
  }
  return total;
}

// A positive `delta` moves the border right or down, growing the node before it. Borders of this
// branch are tried first, then those of its subtrees.
bool PaneBranch::resize_border(std::uint64_t border_id, float delta, const Geometry& geometry) {
  auto it = std::find_if(borders.begin(), borders.end(), [&](const PaneBorder& b) { return b.id == border_id; });
  if (it == borders.end()) {
    for (auto& [flex, node] : nodes)
      if (PaneBranch* inner = node.branch(); inner && inner->resize_border(border_id, delta, geometry)) return true;
    return false;
  }
  std::size_t i = static_cast<std::size_t>(it - borders.begin());
  const float extent = along(node_size(nodes[i].second, geometry), axis) + along(node_size(nodes[i + 1].second, geometry), axis);
  const float sum = nodes[i].first + nodes[i + 1].first;
  // The pair's painted extent holds through a drag, but the painted split lags behind when the
  // pointer moves several times between frames: the flexes carry the moves made since.
  const float a = sum > 0 ? extent * nodes[i].first / sum : extent / 2;
  const float b = extent - a;
  // Tested after the border was found, so a move too small to matter still reports true.
  if (std::fabs(delta) < std::numeric_limits<float>::epsilon()) return true;
  // A move past the minimum is refused whole, not cut to fit. Passing both tests also means `a +
  // b` is at least twice the minimum, so the division below cannot be by zero, even for panes not
  // painted yet.
  if (a + delta < min_pane_extent || b - delta < min_pane_extent) return true;
  // The pair's sum of weights is kept, so the other nodes of the branch hold their share. With an
  // extent of 400, weights 1 and 1 and a `delta` of 100, the first becomes 300 / 400 * 2 = 1.5 and
  // the second 0.5.
  float first = std::clamp((a + delta) / (a + b) * sum, 0.0f, sum);
  nodes[i].first = first;
  nodes[i + 1].first = sum - first;
  return true;
}

// The result tells the enclosing branch whether it still has to act. False means either that the
// resize was dealt with further in or that the pane is not here. The innermost branch on the
// wanted axis does the work.
bool PaneBranch::resize_pane(const PaneId& pane, SplitDirection wanted, float delta, const Geometry& geometry) {
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const PaneNode& node = nodes[i].second;
    bool here = node.leaf() ? *node.leaf() == pane : node.branch()->resize_pane(pane, wanted, delta, geometry);
    if (!here) continue;
    // `delta` moves a border and is not the pane's growth. For the last node the border before it
    // moves, so in a row of A and B a `delta` of 20 for B pushes that border right and makes B
    // narrower.
    if (axis != wanted) return true;  // the enclosing branch handles it
    // The border after the pane's node, or before it for the last node.
    resize_border(borders[std::min(i, borders.size() - 1)].id, delta, geometry);
    return false;
  }
  return false;
}

// The count is taken from the caller, not worked out, so it must include the leaves of nested
// branches. An empty list is fatal. With a single node, the axis and the node's flex are dropped.
PaneTree::PaneTree(SplitDirection axis, std::vector<std::pair<PaneFlex, PaneNode>> nodes, std::size_t num_panes)
    : num_panes_(num_panes) {
  if (nodes.empty()) kivo::fatal("A pane tree needs at least one node");
  if (nodes.size() == 1) {
    root_ = std::move(nodes.front().second);
    return;
  }
  auto branch = std::make_unique<PaneBranch>();
  branch->axis = axis;
  branch->nodes = std::move(nodes);
  for (std::size_t i = 1; i < branch->nodes.size(); ++i) branch->borders.push_back({next_border_id()});
  root_ = PaneNode{std::move(branch)};
}

// The count rises only once the target was found; otherwise the tree is unchanged. A lone root
// leaf has no branch to search, so it is turned into a pair here.
bool PaneTree::insert_pane_next_to(const PaneId& target, const PaneId& added, Direction direction) {
  if (const PaneId* only = root_.leaf()) {
    if (*only != target) return false;
    root_ = PaneNode{PaneBranch::new_pair(leaf(*only), leaf(added), direction)};
  } else if (!root_.branch()->insert_pane_next_to(target, added, direction)) {
    return false;
  }
  ++num_panes_;
  return true;
}

// The new pane spans the whole side of the tab. A root already split on that axis gets one more
// node; otherwise the old root, leaf or branch, becomes one half of a new pair.
void PaneTree::add_pane_at_edge(const PaneId& added, Direction direction) {
  PaneBranch* root = root_.branch();
  if (root && root->axis == axis_of(direction)) {
    if (is_before(direction)) {
      root->nodes.insert(root->nodes.begin(), {1.0f, leaf(added)});
      root->borders.insert(root->borders.begin(), {next_border_id()});
    } else {
      root->nodes.emplace_back(1.0f, leaf(added));
      root->borders.push_back({next_border_id()});
    }
  } else {
    root_ = PaneNode{PaneBranch::new_pair(std::move(root_), leaf(added), direction)};
  }
  ++num_panes_;
}

// A tree that is a single leaf refuses, so the last pane cannot be taken out this way. Entries in
// the hidden list stay until `forget_hidden` is called.
bool PaneTree::remove_pane(const PaneId& pane) {
  PaneBranch* root = root_.branch();
  if (!root || !root->remove_pane(pane)) return false;
  if (root->nodes.size() == 1) {
    // Moved out before the assignment, since replacing `root_` destroys the branch that owns the
    // node.
    PaneNode only = std::move(root->nodes.front().second);
    root_ = std::move(only);
  }
  if (num_panes_ > 0) --num_panes_;
  return true;
}

bool PaneTree::move_pane(const PaneId& moved, const PaneId& target, Direction direction) {
  if (moved == target) return false;
  PaneBranch* root = root_.branch();
  if (!root) return false;
  if (root->neighbour_leaf(target, direction) == moved) return false;
  // The target must stay in the tree, or the moved pane would have nowhere to go.
  auto all = leaves();
  if (std::find(all.begin(), all.end(), target) == all.end()) {
    logger()->error("Pane not found");
    return false;
  }
  if (!remove_pane(moved)) {
    logger()->error("Pane not found");
    return false;
  }
  // The removal may have collapsed the root, so `root_` is read again instead of using `root`,
  // which may be gone. A lone leaf here can only be the target, which was checked to be in the
  // tree.
  if (const PaneId* only = root_.leaf()) {
    root_ = PaneNode{PaneBranch::new_pair(leaf(*only), leaf(moved), direction)};
  } else {
    root_.branch()->insert_pane_next_to(target, moved, direction);
  }
  // Makes up for the one that `remove_pane` took off; a move leaves the count as it was.
  ++num_panes_;
  return true;
}

void PaneTree::show_dragged_panes() {
  // Entries for a job stay, so a pane hidden for both reasons is still hidden after the drop.
  std::erase_if(hidden_panes_, [](const auto& entry) { return entry.second == HiddenPaneReason::Dragging; });
}

bool PaneTree::toggle_hidden_for_job(const PaneId& pane) {
  // Looks for the pane and reason together: an entry for dragging does not count, and a second
  // entry is then added beside it.
  auto it = std::find(hidden_panes_.begin(), hidden_panes_.end(), std::pair{pane, HiddenPaneReason::Job});
  if (it != hidden_panes_.end()) {
    hidden_panes_.erase(it);
    return true;
  }
  hidden_panes_.emplace_back(pane, HiddenPaneReason::Job);
  return false;
}

bool PaneTree::is_hidden(const PaneId& pane) const {
  return std::any_of(hidden_panes_.begin(), hidden_panes_.end(), [&](const auto& entry) { return entry.first == pane; });
}

// Drops the pane's entries for both reasons.
void PaneTree::forget_hidden(const PaneId& pane) {
  std::erase_if(hidden_panes_, [&](const auto& entry) { return entry.first == pane; });
}

std::vector<PaneId> PaneTree::leaves() const {
  std::vector<PaneId> out;
  if (const PaneId* only = root_.leaf()) {
    out.push_back(*only);
  } else {
    root_.branch()->leaves(out);
  }
  return out;
}

// Gives an empty list when the pane has nothing beside it in that direction. Missing geometry does
// not rule a pane out: if `pane` itself is unpainted, all the edge panes are returned, and an
// unpainted candidate is kept.
std::vector<PaneId> PaneTree::focus_candidates(const PaneId& pane, Direction direction,
                                               const Geometry& geometry) const {
  if (root_.leaf()) return {};
  bool found = false;
  const PaneNode* beside = neighbouring_subtree(root_, pane, direction, found);
  if (!beside) return {};
  std::vector<PaneId> edges;
  edge_panes(*beside, direction, edges);
  auto own = geometry(pane);
  if (!own) return edges;
  // Keep the panes whose extent across the direction overlaps the pane's; touching is not overlapping.
  bool across_is_y = axis_of(direction) == SplitDirection::Horizontal;
  std::vector<PaneId> kept;
  for (const PaneId& candidate : edges) {
    auto rect = geometry(candidate);
    if (!rect) {
      kept.push_back(candidate);
      continue;
    }
    float p_min = across_is_y ? own->min.y : own->min.x, p_max = across_is_y ? own->max.y : own->max.x;
    float c_min = across_is_y ? rect->min.y : rect->min.x, c_max = across_is_y ? rect->max.y : rect->max.x;
    // Strict comparisons leave out panes that meet only at a corner. For a pane from 0 to 50, a
    // candidate from 0 to 50 is kept, while one from 50 to 100 fails because 50 > 50 is false.
    if (p_max > c_min && c_max > p_min) kept.push_back(candidate);
  }
  return kept;
}

bool PaneTree::resize_border(std::uint64_t border_id, float delta, const Geometry& geometry) {
  PaneBranch* root = root_.branch();
  return root && root->resize_border(border_id, delta, geometry);
}

// True here means that the pane was found but no branch around it splits on `axis`, so nothing was
// resized.
bool PaneTree::resize_pane(const PaneId& pane, SplitDirection axis, float delta, const Geometry& geometry) {
  PaneBranch* root = root_.branch();
  return root && root->resize_pane(pane, axis, delta, geometry);
}

}  // namespace kivo::pane_group
