// The shared table of entity reference counts.
//
// Contract: the application context owns the only strong reference to the `CountBlock`; every
// handle keeps a weak one. All reads and changes of `RefCounts` happen with the block's mutex
// held, for one table operation only, and nothing else is locked meanwhile. Handles may be
// dropped on any thread; the entities themselves are released on the UI thread at the next
// effect flush.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "core/ids.h"

namespace kivoui::core {

class RefCounts {
 public:
  struct Dropped {
    std::unordered_set<EntityId> models;
    std::unordered_set<ViewKey> views;
    bool empty() const { return models.empty() && views.empty(); }
  };

  void inc_entity(EntityId id) { ++entity_counts_[id]; }
  // Stop the program with "Expected ref count to be positive" for an uncounted id.
  void dec_model(EntityId id);
  void dec_view(WindowId window, EntityId view);
  Dropped take_dropped();

  std::uint64_t count(EntityId id) const;
  bool is_dropped_model(EntityId id) const { return dropped_.models.contains(id); }

 private:
  // True when the count reached zero and the entry was removed.
  bool dec(EntityId id);

  std::unordered_map<EntityId, std::uint64_t> entity_counts_;
  Dropped dropped_;
};

struct CountBlock {
  std::mutex mutex;
  RefCounts counts;
};

using WeakCounts = std::weak_ptr<CountBlock>;

// Runs `f(counts)` under the block's lock when the block still exists; false otherwise.
template <class F>
bool with_counts(const WeakCounts& weak, F&& f) {
  if (auto block = weak.lock()) {
    std::lock_guard lock(block->mutex);
    f(block->counts);
    return true;
  }
  return false;
}

}  // namespace kivoui::core
