// Tabs the user closed, held for a while so that one key can bring them back.
//
// A closed tab keeps its pane group, and with it its shells, until it is reopened, its grace
// period ends or undo close is switched off; then the tab is dropped and its sessions end.
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/app_context.h"
#include "workspace/workspace.h"

namespace kivo::workspace {

// The tab is not coming back: its panes' shells and what runs in them end.
void end_closed_tab(TabData& tab, kivoui::core::AppContext& app);

struct ClosedTab {
  std::uint64_t id = 0;
  kivoui::WindowId window{};
  kivoui::EntityId workspace{};
  // Where the tab stood when it closed.
  std::size_t index = 0;
  TabData tab = {};
  kivoui::core::TimerHandle expiry = {};
};

class UndoCloseStack {
 public:
  // Adds the stack as a singleton, following the undo-close settings when they are registered.
  static void register_singleton(kivoui::core::AppContext& app);

  // Holds the tab for the grace period, or ends its sessions at once while undo close is off.
  void push(ClosedTab closed, kivoui::core::ModelContext<UndoCloseStack>& cx);
  // The newest tab still held whose window is open, taken off the stack.
  std::optional<ClosedTab> take_last(const kivoui::core::AppContext& app);
  // A held tab whose pane group ended by itself has nothing left to reopen.
  void discard_pane_group(kivoui::EntityId pane_group);
  // Every held tab goes, its sessions ended.
  void clear(kivoui::core::AppContext& app);
  // A window that closes takes its held tabs, and their shells, with it.
  static void discard_window(kivoui::core::AppContext& app, kivoui::WindowId window);
  std::size_t size() const { return closed_.size(); }
  bool empty() const { return closed_.empty(); }

  // "app:undo_close": the newest held tab back in its workspace, which then saves the windows.
  static void reopen_last(kivoui::core::AppContext& app);

 private:
  void expire(std::uint64_t id, kivoui::core::AppContext& app);

  std::vector<ClosedTab> closed_;  // oldest first
};

}  // namespace kivo::workspace
