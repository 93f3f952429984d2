// A grid's record of which image placements stand at which grid points.
//
// Rows count from the start of the grid's history, rows dropped at the top included, so a point
// stays valid while rows scroll away; placements on dropped rows are evicted at the next insertion.
// A point is present in `placements_by_point` only while its set is non-empty.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

namespace kivo::terminal::model::image_map {

struct GridPoint {
    std::uint64_t row = 0;
    std::uint64_t column = 0;
    auto operator<=>(const GridPoint&) const = default;
};

// (image id, placement id)
using PlacementKey = std::pair<std::uint32_t, std::uint32_t>;

struct PlacementInfo {
    std::uint64_t rows = 0;
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::int32_t z_index = 0;
    bool operator==(const PlacementInfo&) const = default;
};

struct PlacementKeyHash {
    std::size_t operator()(const PlacementKey& key) const {
        return std::hash<std::uint64_t>{}((std::uint64_t{key.first} << 32) | key.second);
    }
};

class ImageMap {
public:
    // `iterm_origin` is set for inline images of the OSC 1337 protocol, clear for kitty images.
    void set_placement_info(PlacementKey key, PlacementInfo info) { info_[key] = info; }
    void insert_placement(std::uint32_t image, std::uint32_t placement, std::uint64_t row, std::uint64_t column,
                          bool iterm_origin, std::uint64_t eviction_boundary);
    void remove_placement(std::uint32_t image, std::uint32_t placement);
    void remove_image(std::uint32_t image);
    // Drops every placement; image origins and the eviction boundary stay.
    void clear();

    const std::unordered_map<PlacementKey, PlacementInfo, PlacementKeyHash>& placement_info() const { return info_; }
    const std::map<GridPoint, std::set<PlacementKey>>& placements_by_point() const { return by_point_; }
    const std::map<PlacementKey, GridPoint>& point_of_placement() const { return point_of_; }
    const std::unordered_map<std::uint32_t, bool>& image_origins() const { return origins_; }
    std::uint64_t eviction_boundary() const { return boundary_; }

private:
    void unlink_point(PlacementKey key, GridPoint point);

    std::unordered_map<PlacementKey, PlacementInfo, PlacementKeyHash> info_;
    std::unordered_map<std::uint32_t, bool> origins_;
    std::map<GridPoint, std::set<PlacementKey>> by_point_;
    std::map<PlacementKey, GridPoint> point_of_;
    std::uint64_t boundary_ = 0;
};

}  // namespace kivo::terminal::model::image_map
