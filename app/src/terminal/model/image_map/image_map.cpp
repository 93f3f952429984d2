/*
 * Keeps two indexes in step, from point to placements and from placement to its one point, so that
 * images can be found by area and removed by id. Insertion, eviction by point or range and removal
 * by image id all end in remove_placement, which updates both indexes and drops the size record.
 * Sizes are recorded separately from anchors, so a placement may be anchored without one.
 * Protocols are held per image, not per placement, and outlive the placements.
 */
#include "terminal/model/image_map/image_map.h"

#include <algorithm>
#include <tuple>

#include "log.h"

namespace kivo::terminal::model::image_map {
namespace {

const auto& image_map_log() {
    static const auto logger = kivo::log::get("kivo::terminal::model::image_map");
    return logger;
}

}  // namespace

void ImageMap::set_placement_info(PlacementKey key, PlacementInfo info) {
    // The record only grows until clear(): removing the tallest placement or recording a smaller
    // size leaves it as it is. Too high a value merely makes placements_in_rows look further back,
    // while too low a one would miss images that reach into the rows.
    max_height_rows_ = std::max(max_height_rows_, info.rows);
    info_[key] = info;
}

void ImageMap::unlink_point(PlacementKey key, GridPoint point) {
    const auto at = by_point_.find(point);
    if (at == by_point_.end()) return;
    at->second.erase(key);
    if (at->second.empty()) by_point_.erase(at);
}

void ImageMap::insert_placement(std::uint32_t image, std::uint32_t placement, std::uint64_t row,
                                std::uint64_t column, ImageProtocol protocol, std::uint64_t eviction_boundary) {
    const PlacementKey key{image, placement};
    const GridPoint point{row, column};
    // A placement recorded again elsewhere leaves its old point, or the old point would keep
    // drawing it (and keep it alive past its own eviction).
    if (const auto old = point_of_.find(key); old != point_of_.end() && old->second != point) {
        unlink_point(key, old->second);
    }
    by_point_[point].insert(key);
    point_of_[key] = point;
    // The latest insertion decides the protocol for every placement of the image, including
    // earlier ones.
    protocols_[image] = protocol;
    // Without a new boundary no rows were dropped since the last insertion, so the scan is
    // skipped.
    if (eviction_boundary == boundary_) return;
    std::vector<PlacementKey> evicted;
    // Points are ordered by row first, so the scan can stop at the first row kept: with a boundary
    // of 10, rows 0 to 9 go and row 10 stays. Keys are collected before removal because
    // remove_placement may erase the map entry being visited.
    for (const auto& [at, keys] : by_point_) {
        if (at.row >= eviction_boundary) break;
        evicted.insert(evicted.end(), keys.begin(), keys.end());
    }
    for (const auto& [evicted_image, evicted_placement] : evicted) remove_placement(evicted_image, evicted_placement);
    boundary_ = eviction_boundary;
}

// An unknown key is ignored. The protocol of the image stays even when its last placement goes.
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
    // Keys sort by image id and then placement id, so an image's placements are adjacent and start
    // at or after {image, 0}. They are copied first, since each removal erases from the map being
    // walked.
    for (auto it = point_of_.lower_bound({image, 0}); it != point_of_.end() && it->first.first == image; ++it) {
        keys.push_back(it->first);
    }
    for (const auto& [i, p] : keys) remove_placement(i, p);
}

void ImageMap::clear() {
    info_.clear();
    by_point_.clear();
    point_of_.clear();
    max_height_rows_ = 0;
}

void ImageMap::evict(std::vector<PlacementKey> candidates, std::span<const ImageProtocol> protocols) {
    for (const auto& [image, placement] : candidates) {
        const auto protocol = protocols_.find(image);
        // An image of unknown origin is not ours to drop.
        if (protocol == protocols_.end()) continue;
        if (std::find(protocols.begin(), protocols.end(), protocol->second) == protocols.end()) continue;
        remove_placement(image, placement);
    }
}

void ImageMap::evict_at_point(GridPoint point, std::span<const ImageProtocol> protocols) {
    const auto at = by_point_.find(point);
    if (at == by_point_.end()) return;
    // The set is copied because removing its placements shrinks it and finally erases it.
    evict(std::vector<PlacementKey>(at->second.begin(), at->second.end()), protocols);
}

void ImageMap::evict_between(GridPoint start, GridPoint end, std::span<const ImageProtocol> protocols) {
    if (start > end) {
        image_map_log()->warn("evict_image_ids_between_points: start > end");
        return;
    }
    std::vector<PlacementKey> candidates;
    // The range runs in reading order, not as a rectangle: from (3, 70) to (5, 2) it takes row 3
    // from column 70, all of row 4, and row 5 up to column 2.
    for (auto it = by_point_.lower_bound(start); it != by_point_.end() && it->first <= end; ++it) {
        candidates.insert(candidates.end(), it->second.begin(), it->second.end());
    }
    evict(std::move(candidates), protocols);
}

std::vector<PaintedPlacement> ImageMap::placements_in_rows(std::uint64_t start_row, std::uint64_t end_row) const {
    // With a start row of 100 and a tallest image of 12 rows the scan begins at row 88; near the
    // top it stops at 0 instead of wrapping below it.
    const std::uint64_t first = start_row > max_height_rows_ ? start_row - max_height_rows_ : 0;
    if (end_row < first) {
        image_map_log()->warn("get_image_ids_by_rectangle: start > end");
        return {};
    }
    std::vector<PaintedPlacement> out;
    for (auto it = by_point_.lower_bound(GridPoint{first, 0}); it != by_point_.end() && it->first.row <= end_row;
         ++it) {
        for (const PlacementKey& key : it->second) {
            const auto info = info_.find(key);
            // A placement without a size record is still painted, at z-index 0.
            out.push_back(PaintedPlacement{it->first, key.first, key.second, info == info_.end() ? 0 : info->second.z_index});
        }
    }
    // Ids and anchor break ties, so images with equal z-index keep the same stacking from one call
    // to the next.
    std::sort(out.begin(), out.end(), [](const PaintedPlacement& a, const PaintedPlacement& b) {
        return std::tie(a.z_index, a.image_id, a.placement_id, a.anchor) <
               std::tie(b.z_index, b.image_id, b.placement_id, b.anchor);
    });
    return out;
}

}  // namespace kivo::terminal::model::image_map
