// Tabs and windows the user closed, held for a while so that one key can bring them back.
//
// A closed tab keeps its pane group, and a closed window its views, and with them their shells,
// until they are reopened, their grace period ends or undo close is switched off; then they are
// dropped and their sessions end. UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "core/app_context.h"
#include "workspace/workspace.h"

namespace kivo::workspace {

// The tab is not coming back: its panes' shells and what runs in them end.
void end_closed_tab(TabData& tab, kivoui::core::AppContext& app);

struct ClosedTab {
  kivoui::WindowId window{};
  kivoui::EntityId workspace{};
  // Where the tab stood when it closed.
  std::size_t index = 0;
  TabData tab = {};
};

class UndoCloseStack {
 public:
  // Adds the stack as a singleton, following the undo-close settings when they are registered.
  static void register_singleton(kivoui::core::AppContext& app);

  using Item = std::variant<ClosedTab, kivoui::core::ClosedWindow>;

  // Holds the tab or window for the grace period, or lets it go at once while undo close is off.
  void push(Item closed, kivoui::core::ModelContext<UndoCloseStack>& cx);
  // The newest item still held that can come back (a tab whose window is open), taken off the stack.
  std::optional<Item> take_last(const kivoui::core::AppContext& app);
  // A held tab whose pane group ended by itself has nothing left to reopen.
  void discard_pane_group(kivoui::EntityId pane_group);
  // Every held tab goes, its sessions ended.
  void clear(kivoui::core::AppContext& app);
  // A window that closes takes its held tabs, and their shells, with it; once closed, the
  // window itself is let go as well.
  static void discard_window(kivoui::core::AppContext& app, kivoui::WindowId window);
  std::size_t size() const { return closed_.size(); }
  bool empty() const { return closed_.empty(); }

  // "app:undo_close": the newest held tab back in its workspace, or the newest held window back
  // on screen; then the windows are saved.
  static void reopen_last(kivoui::core::AppContext& app);

 private:
  struct Entry {
    std::uint64_t id = 0;
    Item item;
    kivoui::core::TimerHandle expiry = {};
  };
  void expire(std::uint64_t id, kivoui::core::AppContext& app);

  std::vector<Entry> closed_;  // oldest first
};

}  // namespace kivo::workspace
