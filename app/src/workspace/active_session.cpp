// GCC 12 wrongly takes the other alternatives of the notification effect for uninitialized
// where it is built.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "workspace/active_session.h"

namespace kivo::workspace {

void ActiveSession::register_singleton(kivoui::core::AppContext& app) {
  // A repeated registration keeps the existing model and the windows it has recorded.
  if (app.has_singleton_model<ActiveSession>()) return;
  app.add_singleton_model<ActiveSession>([](kivoui::core::ModelContext<ActiveSession>&) { return ActiveSession{}; });
}

void ActiveSession::set_for_window(kivoui::WindowId window, std::optional<kivoui::EntityId> session,
                                   std::optional<std::string> directory, kivoui::EntityId pane_view,
                                   kivoui::core::ModelContext<ActiveSession>& cx) {
  Entry& entry = windows_[window.value];
  if (entry.session != session) {
    entry.session = session;
    cx.notify();
  }
  if (entry.directory != directory) {
    entry.directory = std::move(directory);
    cx.notify();
  }
  // A window's first call gets here with no pane stored, so it notifies at least once, and three
  // times when a session and a directory are given too.
  if (!entry.set || entry.pane_view != pane_view) {
    entry.set = true;
    entry.pane_view = pane_view;
    cx.notify();
  }
}

// Null for a window that was never recorded. The pointer survives later insertions, since the
// map's elements stay put, but the next `set_for_window` for that window changes what it shows.
const ActiveSession::Entry* ActiveSession::entry(kivoui::WindowId window) const {
  auto it = windows_.find(window.value);
  return it == windows_.end() ? nullptr : &it->second;
}

}  // namespace kivo::workspace
