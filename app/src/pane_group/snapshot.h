// The saved form of a tab's pane tree: what restore reads and snapshot writes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/geometry.h"
#include "pane_group/split_tree.h"
#include "platform/window.h"

namespace kivo::pane_group {

struct TerminalPaneSnapshot {
  std::string uuid;  // the pane's identity for its saved blocks
  std::optional<std::string> cwd;
  std::optional<std::string> shell;
  bool is_active = false;  // the tab's active session
  bool is_read_only = false;
};

// Only terminal panes are built here; the other kinds' saved contents come with their panes.
using LeafContents = std::variant<TerminalPaneSnapshot>;

struct LeafSnapshot {
  bool is_focused = false;
  LeafContents contents;
};

// A child is declared apart, after the node: a pair cannot hold the node while it is incomplete.
struct BranchChild;
struct BranchSnapshot {
  SplitDirection direction = SplitDirection::Horizontal;
  std::vector<BranchChild> children;
};

struct PaneNodeSnapshot {
  std::variant<BranchSnapshot, LeafSnapshot> node;
};

struct BranchChild {
  PaneFlex flex;
  PaneNodeSnapshot node;
};

struct TabSnapshot {
  std::optional<std::string> custom_title;
  PaneNodeSnapshot root;
  std::uint8_t color = 8;  // 0-7 the tab colours, 8 none
};

struct WindowSnapshot {
  std::vector<TabSnapshot> tabs;
  std::size_t active_tab_index = 0;
  bool quake_mode = false;  // the dedicated hot-key window, saved but never restored
  // Where the window stood on the screen; an empty rectangle is no place.
  std::optional<kivoui::Rect> bounds;
  kivoui::platform::FullscreenState fullscreen_state = kivoui::platform::FullscreenState::Normal;
};

// What start-up restores: the saved windows, the active one opened last.
struct AppState {
  std::vector<WindowSnapshot> windows;
  std::optional<std::size_t> active_window_index;
};

}  // namespace kivo::pane_group
