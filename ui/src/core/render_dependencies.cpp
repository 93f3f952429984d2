/*
 * Links tracked states to the views that read them, so that a change marks just those views. Reads
 * made while a current view is set go into two mirrored maps, one by view and one by state;
 * invalidate follows the second into a set that the take functions empty. Each thread has its own
 * current tracker, so a read and its invalidation meet only on the same thread.
 */
#include "core/render_dependencies.h"

#include <atomic>
#include <utility>

namespace kivoui::core {

TrackedStateId next_tracked_state_id() {
  static std::atomic<TrackedStateId> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

RenderDependencyTracker& RenderDependencyTracker::current() {
  thread_local RenderDependencyTracker tracker;
  return tracker;
}

void RenderDependencyTracker::record_read(TrackedStateId state) {
  if (!current_view_) return;
  reads_by_view_[*current_view_].insert(state);
  views_by_state_[state].insert(*current_view_);
}

void RenderDependencyTracker::invalidate(TrackedStateId state) {
  auto it = views_by_state_.find(state);
  if (it == views_by_state_.end()) return;
  // The links stay, so the next change marks the same readers again until forget_view removes
  // them.
  invalidated_views_.insert(it->second.begin(), it->second.end());
}

// Goes through the view's own reads, so states it never read are not visited. A mark already in
// invalidated_views_ stays there.
void RenderDependencyTracker::forget_view(WindowId window, EntityId view) {
  auto it = reads_by_view_.find({window, view});
  if (it == reads_by_view_.end()) return;
  for (TrackedStateId state : it->second) {
    auto readers = views_by_state_.find(state);
    if (readers == views_by_state_.end()) continue;
    readers->second.erase({window, view});
    if (readers->second.empty()) views_by_state_.erase(readers);
  }
  reads_by_view_.erase(it);
}

void RenderDependencyTracker::forget_window(WindowId window) {
  // Keys are collected first because forget_view erases from reads_by_view_, which would
  // invalidate the iterator of a loop over it.
  std::vector<ViewKey> keys;
  for (const auto& [key, reads] : reads_by_view_)
    if (key.window == window) keys.push_back(key);
  for (const ViewKey& key : keys) forget_view(key.window, key.view);
}

std::unordered_set<ViewKey> RenderDependencyTracker::take_invalidated() { return std::exchange(invalidated_views_, {}); }

std::vector<WindowId> RenderDependencyTracker::invalidated_windows() const {
  std::vector<WindowId> windows;
  std::unordered_set<WindowId> seen;
  for (const ViewKey& key : invalidated_views_)
    if (seen.insert(key.window).second) windows.push_back(key.window);
  return windows;
}

std::vector<EntityId> RenderDependencyTracker::invalidated_views_of_window(WindowId window) const {
  std::vector<EntityId> views;
  for (const ViewKey& key : invalidated_views_)
    if (key.window == window) views.push_back(key.view);
  return views;
}

std::vector<EntityId> RenderDependencyTracker::take_invalidated_for_window(WindowId window) {
  std::vector<EntityId> views;
  for (auto it = invalidated_views_.begin(); it != invalidated_views_.end();) {
    if (it->window == window) {
      views.push_back(it->view);
      it = invalidated_views_.erase(it);
    } else {
      ++it;
    }
  }
  return views;
}

}  // namespace kivoui::core
