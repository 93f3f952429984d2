// Rectangles saved under position ids while a window paints, readable after their scope ends.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/any_box.h"
#include "core/geometry.h"

namespace kivoui::presenter {

class PositionCache {
 public:
  // A widget's shared handle and its painted bounds (drop targets, registered regions).
  struct Region {
    std::shared_ptr<AnyBox> data;
    Rect bounds;
  };

  void start_scope() { scopes_.emplace_back(); }
  // Stops the program with "mismatched stack start/end" when no scope is open.
  void end_scope();
  // Without an open scope nothing is saved.
  void save_position(const std::string& id, Rect rect);
  // Removed again when the next frame starts, unless saved anew.
  void save_transient_position(const std::string& id, Rect rect);
  std::optional<Rect> get(const std::string& id) const;
  void start_frame();

  void register_region(std::shared_ptr<AnyBox> data, Rect bounds) { regions_.push_back({std::move(data), bounds}); }
  const std::vector<Region>& registered_regions() const { return regions_; }
  const std::unordered_map<std::string, Rect>& positions() const { return positions_; }
  std::size_t open_scopes() const { return scopes_.size(); }

 private:
  std::vector<std::unordered_map<std::string, Rect>> scopes_;
  std::vector<Region> regions_;
  std::unordered_map<std::string, Rect> positions_;
  std::unordered_set<std::string> transient_ids_;
};

}  // namespace kivoui::presenter
