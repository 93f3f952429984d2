// Automatic re-rendering of views that read tracked state.
//
// While a view renders, every announced read of a piece of tracked state is recorded as a
// dependency of that view; a later change of the state marks every dependent view invalidated.
// One tracker per thread, unlocked: only the UI thread renders, so reads and changes announced
// on other threads find no current view and no dependents and have no effect.
#pragma once

#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/ids.h"

namespace kivoui::core {

using TrackedStateId = std::uint64_t;
TrackedStateId next_tracked_state_id();

class RenderDependencyTracker {
 public:
  // The calling thread's tracker.
  static RenderDependencyTracker& current();

  void record_read(TrackedStateId state);
  void invalidate(TrackedStateId state);
  void forget_view(WindowId window, EntityId view);
  void forget_window(WindowId window);
  std::unordered_set<ViewKey> take_invalidated();
  std::vector<WindowId> invalidated_windows() const;
  std::vector<EntityId> take_invalidated_for_window(WindowId window);
  std::vector<EntityId> invalidated_views_of_window(WindowId window) const;

  void set_current_view(std::optional<ViewKey> view) { current_view_ = view; }
  std::optional<ViewKey> current_view() const { return current_view_; }
  bool has_reads(ViewKey view) const { return reads_by_view_.contains(view); }
  bool has_readers(TrackedStateId state) const { return views_by_state_.contains(state); }

 private:
  std::optional<ViewKey> current_view_;
  std::unordered_map<ViewKey, std::unordered_set<TrackedStateId>> reads_by_view_;
  std::unordered_map<TrackedStateId, std::unordered_set<ViewKey>> views_by_state_;
  std::unordered_set<ViewKey> invalidated_views_;
};

// A value that announces its reads and changes to the tracker.
template <class T>
class Tracked {
 public:
  explicit Tracked(T value = {}) : id_(next_tracked_state_id()), value_(std::move(value)) {}
  const T& get() const {
    RenderDependencyTracker::current().record_read(id_);
    return value_;
  }
  void set(T value) {
    RenderDependencyTracker::current().invalidate(id_);
    value_ = std::move(value);
  }
  TrackedStateId id() const { return id_; }

 private:
  TrackedStateId id_;
  T value_;
};

}  // namespace kivoui::core
