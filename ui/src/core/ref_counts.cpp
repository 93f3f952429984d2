/*
 * Lowers entity counts and records the ids that reach zero until take_dropped hands them over and
 * leaves an empty record.
 */
#include "core/ref_counts.h"

#include <utility>

#include "fatal.h"

namespace kivoui::core {

bool RefCounts::dec(EntityId id) {
  auto it = entity_counts_.find(id);
  if (it == entity_counts_.end() || it->second == 0) [[unlikely]] {
    kivo::fatal("Expected ref count to be positive");
  }
  // From 2 to 1 ends here; from 1 to 0 removes the entry, so another decrement without a new
  // increment is fatal.
  if (--it->second > 0) return false;
  entity_counts_.erase(it);
  return true;
}

void RefCounts::dec_model(EntityId id) {
  if (dec(id)) dropped_.models.insert(id);
}

void RefCounts::dec_view(WindowId window, EntityId view) {
  if (dec(view)) dropped_.views.insert({window, view});
}

RefCounts::Dropped RefCounts::take_dropped() { return std::exchange(dropped_, Dropped{}); }

std::uint64_t RefCounts::count(EntityId id) const {
  auto it = entity_counts_.find(id);
  return it == entity_counts_.end() ? 0 : it->second;
}

}  // namespace kivoui::core
