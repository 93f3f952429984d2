/*
 * Gathers rectangles in a stack of open scopes and publishes them to the readable map as each
 * scope ends. Until then, get returns the value published earlier for that id, or none.
 */
#include "presenter/position_cache.h"

#include "fatal.h"

namespace kivoui::presenter {

void PositionCache::end_scope() {
  if (scopes_.empty()) kivo::fatal("mismatched stack start/end");
  auto scope = std::move(scopes_.back());
  scopes_.pop_back();
  // Entries go straight to the readable map, not to the enclosing scope, so for the same id the
  // scope that ends last wins.
  for (auto& [id, rect] : scope) positions_[id] = rect;
}

void PositionCache::save_position(const std::string& id, Rect rect) {
  if (scopes_.empty()) return;
  scopes_.back()[id] = rect;
  // Clears an earlier transient mark; otherwise the next start_frame would erase this position.
  transient_ids_.erase(id);
}

void PositionCache::save_transient_position(const std::string& id, Rect rect) {
  if (scopes_.empty()) return;
  scopes_.back()[id] = rect;
  transient_ids_.insert(id);
}

std::optional<Rect> PositionCache::get(const std::string& id) const {
  auto it = positions_.find(id);
  return it == positions_.end() ? std::nullopt : std::optional(it->second);
}

void PositionCache::start_frame() {
  for (const std::string& id : transient_ids_) positions_.erase(id);
  transient_ids_.clear();
  regions_.clear();
}

}  // namespace kivoui::presenter
