// The header above each pane: its title and close button, a click that focuses the pane, and the
// drag handle that moves the pane beside another one.
//
// Contract: UI thread only. The header is drawn by the pane's `PaneView`; its elements dispatch
// `PaneHeaderAction` to that view, which answers with `PaneViewEvent`s to the pane group. Where
// a dragged header is comes from the last painted rectangles of the panes (their position ids).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "core/app_context.h"
#include "pane_group/pane_id.h"
#include "pane_group/split_tree.h"

namespace kivo::pane_group {

// The header strip above a pane's content, in logical pixels: a row of 24 with 4 above and below.
inline constexpr float pane_header_row_height = 24;
inline constexpr float pane_header_padding = 4;
inline constexpr float pane_header_height = pane_header_row_height + 2 * pane_header_padding;

// The drop target each pane offers while a header is dragged.
struct PaneDropTargetData {
  PaneId id;
};

struct TabBarLocation {
  struct TabIndex { std::size_t index; };
  struct AfterTabIndex { std::size_t index; };
  std::variant<TabIndex, AfterTabIndex> value;
};

// The drop targets of the window's tab bar: each tab offers its own index, the rest of the bar
// the place after the last tab.
struct TabBarDropTargetData {
  TabBarLocation location;
};

// Each tab saves its painted rectangle under "tab_position_" and its index.
inline constexpr std::string_view tab_position_prefix = "tab_position_";
inline std::string tab_position_id(std::size_t index) { return std::string(tab_position_prefix) + std::to_string(index); }

// Where a header dragged over the tab bar would go: onto the tab at `tab_index`, or into a new
// tab placed before the tab at `tab_index`.
struct TabBarDropPlace {
  bool over_tab = false;
  std::size_t tab_index = 0;
  friend bool operator==(const TabBarDropPlace&, const TabBarDropPlace&) = default;
};
using TabRectLookup = std::function<std::optional<kivoui::Rect>(std::size_t index)>;
// A tab is cut into quarters by the centre of the dragged rectangle: the middle half drops onto
// the tab, the outer quarters before or after it. A tab with no painted rectangle takes the drop.
TabBarDropPlace tab_bar_drop_place(const TabBarLocation& location, const kivoui::Rect& dragged,
                                   const TabRectLookup& tab_rect);

// Where a dragged header is, or was dropped.
struct PaneDragDropLocation {
  struct TabBar { TabBarLocation location; };
  struct PaneGroup { PaneId target; };
  struct Other {};
  std::variant<TabBar, PaneGroup, Other> value;

  // A pane's drop target names that pane, a tab bar's its place in the bar; anything else is
  // `Other`.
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
  struct DraggedOverTabBar {
    TabBarDropPlace place;
  };
  struct DraggedOutside {};
  struct Dropped {};
  struct DroppedOnTabBar {};
  struct Clicked {};
  struct Close {};
  std::variant<DraggedOverPane, DraggedOverTabBar, DraggedOutside, Dropped, DroppedOnTabBar, Clicked, Close> value;
};

}  // namespace kivo::pane_group
