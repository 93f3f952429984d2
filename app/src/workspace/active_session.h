// Which terminal session each window works in: the focused terminal pane of its active tab and
// that session's folder, for whoever acts on "the current session" of a window.
//
// UI thread only. An entry, once made for a window, stays; it names the session by its pane's
// view id, so a closed session is not kept alive through it.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "core/app_context.h"

namespace kivo::workspace {

class ActiveSession {
 public:
  struct Entry {
    bool set = false;
    std::optional<kivoui::EntityId> pane_view = {};
    std::optional<std::string> directory = {};
    std::optional<kivoui::EntityId> session = {};
  };

  static void register_singleton(kivoui::core::AppContext& app);

  // Records the window's session; each of the three parts that changes notifies once, and a call
  // that repeats what is stored notifies nothing.
  void set_for_window(kivoui::WindowId window, std::optional<kivoui::EntityId> session,
                      std::optional<std::string> directory, kivoui::EntityId pane_view,
                      kivoui::core::ModelContext<ActiveSession>& cx);
  const Entry* entry(kivoui::WindowId window) const;

 private:
  std::unordered_map<std::uint64_t, Entry> windows_;
};

}  // namespace kivo::workspace
