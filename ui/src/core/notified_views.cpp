/*
 * Keeps a per-thread set of views waiting to be rendered again, and one interaction time for the
 * whole process. Marks gather in the set, where repeats collapse, until a take function removes
 * them; the other queries leave them in place. A mark is visible only to the thread that made it,
 * and results come in no particular order.
 */
#include "core/notified_views.h"

#include <atomic>
#include <chrono>
#include <utility>

namespace kivoui::core {

namespace {
std::unordered_set<ViewKey>& notified() {
  thread_local std::unordered_set<ViewKey> set;
  return set;
}
std::atomic<std::int64_t> last_interaction{0};
}  // namespace

void mark_view_notified(WindowId window, EntityId view) { notified().insert({window, view}); }

std::unordered_set<ViewKey> take_all_notified_views() { return std::exchange(notified(), {}); }

std::vector<EntityId> take_notified_views_of_window(WindowId window) {
  std::vector<EntityId> views;
  auto& set = notified();
  for (auto it = set.begin(); it != set.end();) {
    if (it->window == window) {
      views.push_back(it->view);
      // erase returns the next valid iterator; advancing the erased one would be undefined.
      it = set.erase(it);
    } else {
      ++it;
    }
  }
  return views;
}

std::vector<EntityId> notified_views_of_window(WindowId window) {
  std::vector<EntityId> views;
  for (const ViewKey& key : notified())
    if (key.window == window) views.push_back(key.view);
  return views;
}

std::vector<WindowId> notified_view_windows() {
  std::unordered_set<WindowId> seen;
  std::vector<WindowId> windows;
  for (const ViewKey& key : notified())
    if (seen.insert(key.window).second) windows.push_back(key.window);
  return windows;
}

bool has_notified_views_of_window(WindowId window) {
  for (const ViewKey& key : notified())
    if (key.window == window) return true;
  return false;
}

void record_last_interaction() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  record_last_interaction_at(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

void record_last_interaction_at(std::int64_t seconds) {
  std::int64_t stored = last_interaction.load();
  // A failed exchange reloads `stored`, so the comparison is repeated against the newest value:
  // with 100 stored, 90 changes nothing and 120 replaces it.
  while (stored < seconds && !last_interaction.compare_exchange_weak(stored, seconds)) {
  }
}

std::int64_t last_interaction_seconds() { return last_interaction.load(); }

}  // namespace kivoui::core
