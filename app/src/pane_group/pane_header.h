// The header above each pane: its title and close button, a click that focuses the pane, and the
// drag handle that moves the pane beside another one.
//
// Contract: UI thread only. The header is drawn by the pane's `PaneView`; its elements dispatch
// `PaneHeaderAction` to that view, which answers with `PaneViewEvent`s to the pane group. Where
// a dragged header is comes from the last painted rectangles of the panes (their position ids).
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/app_context.h"
#include "pane_group/pane_id.h"
#include "pane_group/split_tree.h"

namespace kivo::pane_group {

// Height of the header strip above a pane's content, in logical pixels.
inline constexpr float pane_header_height = 24;

// The drop target each pane offers while a header is dragged.
struct PaneDropTargetData {
  PaneId id;
};
// The drop target of the window's tab bar: a pane dropped there becomes a tab of its own.
struct TabBarDropTargetData {
  std::size_t tab_count = 0;
};

struct TabBarLocation {
  struct TabIndex { std::size_t index; };
  struct AfterTabIndex { std::size_t index; };
  std::variant<TabIndex, AfterTabIndex> value;
};

// Where a dragged header is, or was dropped.
struct PaneDragDropLocation {
  struct TabBar { TabBarLocation location; };
  struct PaneGroup { PaneId target; };
  struct Other {};
  std::variant<TabBar, PaneGroup, Other> value;

  // A pane's drop target names that pane, the tab bar's the place after its last tab; anything
  // else is `Other`.
  static PaneDragDropLocation from_drop_target(const kivoui::AnyBox* data);
};

struct PaneHeaderAction : kivoui::ActionBase<PaneHeaderAction> {
  struct Close {};
  struct DragStarted {};
  struct Dragged {
    PaneDragDropLocation location;
    kivoui::Rect position;  // where the dragged preview is now
  };
  struct Dropped {
    PaneDragDropLocation location;
  };
  struct Clicked {};
  using Value = std::variant<Close, DragStarted, Dragged, Dropped, Clicked>;
  template <class V>
  explicit PaneHeaderAction(V v) : value(std::move(v)) {}
  Value value;
};

// What a pane view tells its pane group about its header.
struct PaneViewEvent {
  struct DraggedOverPane {
    PaneId target;
    Direction direction;
  };
  struct DraggedOutside {};
  struct Dropped {};
  struct DroppedOnTabBar {};
  struct Clicked {};
  struct Close {};
  std::variant<DraggedOverPane, DraggedOutside, Dropped, DroppedOnTabBar, Clicked, Close> value;
};

}  // namespace kivo::pane_group
