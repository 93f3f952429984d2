// The split tree of one tab: branches with an axis and flex weights, leaves naming panes.
//
// Contract: UI thread only, inside updates of the owning pane group. The tree knows panes only by
// `PaneId`; it never stores geometry: operations that need sizes ask the `Geometry` the caller
// gives (where each pane was last painted). Invariants kept by every operation: each pane is
// exactly one leaf and `num_panes` counts the leaves; every branch has at least two nodes and one
// border fewer than nodes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "core/geometry.h"
#include "pane_group/pane_id.h"

namespace kivo::pane_group {

enum class Direction : std::uint8_t { Left = 0, Right = 1, Up = 2, Down = 3 };
// Horizontal: nodes side by side, sharing the width; Vertical: stacked, sharing the height.
enum class SplitDirection : std::uint8_t { Horizontal = 0, Vertical = 1 };

constexpr SplitDirection axis_of(Direction d) {
  return d == Direction::Left || d == Direction::Right ? SplitDirection::Horizontal : SplitDirection::Vertical;
}
// Left and Up place before (left of, above); Right and Down after.
constexpr bool is_before(Direction d) { return d == Direction::Left || d == Direction::Up; }

using PaneFlex = float;

struct PaneBorder {
  // From the entity-id counter, so that no two borders share an id.
  std::uint64_t id;
};

struct PaneBranch;
struct PaneNode {
  std::variant<PaneId, std::unique_ptr<PaneBranch>> value;

  const PaneId* leaf() const { return std::get_if<PaneId>(&value); }
  PaneBranch* branch() const {
    auto* b = std::get_if<std::unique_ptr<PaneBranch>>(&value);
    return b ? b->get() : nullptr;
  }
};

// Where the panes were last painted; absent for a pane not painted yet.
using Geometry = std::function<std::optional<kivoui::Rect>(const PaneId&)>;

struct PaneBranch {
  SplitDirection axis = SplitDirection::Horizontal;
  std::vector<std::pair<PaneFlex, PaneNode>> nodes;  // left to right, or top to bottom
  std::vector<PaneBorder> borders;                   // border i lies between node i and node i + 1

  // Two nodes of flex 1.0 on the direction's axis; the new node before the existing one for Left and Up.
  static std::unique_ptr<PaneBranch> new_pair(PaneNode existing, PaneNode added, Direction direction);

  bool insert_pane_next_to(const PaneId& target, const PaneId& added, Direction direction);
  // False when the pane is not in this branch. A branch left with one node becomes that node.
  bool remove_pane(const PaneId& pane);
  void leaves(std::vector<PaneId>& out) const;
  std::optional<PaneId> neighbour_leaf(const PaneId& pane, Direction direction) const;
  // True when the border is in this subtree (also when the move was refused).
  bool resize_border(std::uint64_t border_id, float delta, const Geometry& geometry);
  // True when the pane lies in this subtree and no branch of `axis` was met on the way.
  bool resize_pane(const PaneId& pane, SplitDirection axis, float delta, const Geometry& geometry);
  kivoui::Vec2 size(const Geometry& geometry) const;
};

// Why a pane is out of view: dragged by its header until the drop, or hidden for a job until shown again.
enum class HiddenPaneReason : std::uint8_t { Dragging = 0, Job = 1 };

// Where a header dragged to `dragged` would put the pane beside `target`: none near the target's
// centre (within 18 % of its size) or when the target has no usable size.
std::optional<Direction> pane_drop_direction(const kivoui::Rect& target, const kivoui::Rect& dragged);

// Neither neighbour of a dragged border may shrink below this, in logical pixels.
inline constexpr float min_pane_extent = 50;

class PaneTree {
 public:
  // A one-node list makes that node the root.
  PaneTree(SplitDirection axis, std::vector<std::pair<PaneFlex, PaneNode>> nodes, std::size_t num_panes);
  static PaneTree single(const PaneId& pane) { return PaneTree(PaneNode{pane}); }

  const PaneNode& root() const { return root_; }
  PaneNode into_root() && { return std::move(root_); }
  std::size_t num_panes() const { return num_panes_; }

  bool insert_pane_next_to(const PaneId& target, const PaneId& added, Direction direction);
  void add_pane_at_edge(const PaneId& added, Direction direction);
  // Removes the leaf and lowers the count; false (and no change) when the pane is not a leaf of a branch.
  bool remove_pane(const PaneId& pane);
  // Moves a pane beside `target`, where it gets flex 1.0; false when nothing changed (the pane is
  // the target, stands there already, or is not in the tree).
  bool move_pane(const PaneId& moved, const PaneId& target, Direction direction);
  // Leaves in reading order: left to right in horizontal branches, top to bottom in vertical ones.
  std::vector<PaneId> leaves() const;
  // The panes next to `pane` in `direction` whose painted extent across the direction overlaps it.
  std::vector<PaneId> focus_candidates(const PaneId& pane, Direction direction, const Geometry& geometry) const;
  bool resize_border(std::uint64_t border_id, float delta, const Geometry& geometry);
  bool resize_pane(const PaneId& pane, SplitDirection axis, float delta, const Geometry& geometry);

  // A hidden pane keeps its leaf, flex and borders; only drawing and focus moves leave it out.
  void hide_pane(const PaneId& pane, HiddenPaneReason reason) { hidden_panes_.emplace_back(pane, reason); }
  void show_dragged_panes();
  // True when the pane was hidden for a job and is shown again now; false when it is hidden now.
  bool toggle_hidden_for_job(const PaneId& pane);
  bool is_hidden(const PaneId& pane) const;
  // Entries of panes that left the tree go with them.
  void forget_hidden(const PaneId& pane);
  const std::vector<std::pair<PaneId, HiddenPaneReason>>& hidden_panes() const { return hidden_panes_; }

 private:
  explicit PaneTree(PaneNode root) : root_(std::move(root)), num_panes_(1) {}
  std::vector<std::pair<PaneId, HiddenPaneReason>> hidden_panes_;
  PaneNode root_;
  std::size_t num_panes_;
};

std::uint64_t next_border_id();

}  // namespace kivo::pane_group
