#include "terminal/model/image_map/image_map.h"

#include <vector>

namespace kivo::terminal::model::image_map {

void ImageMap::unlink_point(PlacementKey key, GridPoint point) {
    const auto at = by_point_.find(point);
    if (at == by_point_.end()) return;
    at->second.erase(key);
    if (at->second.empty()) by_point_.erase(at);
}

void ImageMap::insert_placement(std::uint32_t image, std::uint32_t placement, std::uint64_t row,
                                std::uint64_t column, bool iterm_origin, std::uint64_t eviction_boundary) {
    const PlacementKey key{image, placement};
    const GridPoint point{row, column};
    // A placement recorded again elsewhere leaves its old point, or the old point would keep
    // drawing it (and keep it alive past its own eviction).
    if (const auto old = point_of_.find(key); old != point_of_.end() && old->second != point) {
        unlink_point(key, old->second);
    }
    by_point_[point].insert(key);
    point_of_[key] = point;
    origins_[image] = iterm_origin;
    if (eviction_boundary == boundary_) return;
    std::vector<PlacementKey> evicted;
    for (const auto& [at, keys] : by_point_) {
        if (at.row >= eviction_boundary) break;
        evicted.insert(evicted.end(), keys.begin(), keys.end());
    }
    for (const auto& [evicted_image, evicted_placement] : evicted) remove_placement(evicted_image, evicted_placement);
    boundary_ = eviction_boundary;
}

void ImageMap::remove_placement(std::uint32_t image, std::uint32_t placement) {
    const PlacementKey key{image, placement};
    info_.erase(key);
    if (const auto at = point_of_.find(key); at != point_of_.end()) {
        unlink_point(key, at->second);
        point_of_.erase(at);
    }
}

void ImageMap::remove_image(std::uint32_t image) {
    std::vector<PlacementKey> keys;
    for (auto it = point_of_.lower_bound({image, 0}); it != point_of_.end() && it->first.first == image; ++it) {
        keys.push_back(it->first);
    }
    for (const auto& [i, p] : keys) remove_placement(i, p);
}

void ImageMap::clear() {
    info_.clear();
    by_point_.clear();
    point_of_.clear();
}

}  // namespace kivo::terminal::model::image_map
