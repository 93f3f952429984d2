// A grid's record of which image placements stand at which grid points.
//
// Rows are stable rows: counted from the start of the grid's history, rows dropped at the top
// included, so a point stays valid while rows scroll away; placements on dropped rows are evicted
// at the next insertion. A point is present in `placements_by_point` only while its set is
// non-empty.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kivo::terminal::model::image_map {

struct GridPoint {
    std::uint64_t row = 0;
    std::uint64_t column = 0;
    auto operator<=>(const GridPoint&) const = default;
};

// (image id, placement id)
using PlacementKey = std::pair<std::uint32_t, std::uint32_t>;

// Which protocol placed an image: inline images (OSC 1337) go when text is written or erased over
// their anchor, kitty placements stay until deleted.
enum class ImageProtocol : std::uint8_t { Kitty = 0, ITerm = 1 };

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

// One placement to paint, in the order painting stacks them.
struct PaintedPlacement {
    GridPoint anchor;
    std::uint32_t image_id = 0;
    std::uint32_t placement_id = 0;
    std::int32_t z_index = 0;
    bool operator==(const PaintedPlacement&) const = default;
};

class ImageMap {
public:
    // Records the placement's size and raises the tallest-image record painting looks back by.
    void set_placement_info(PlacementKey key, PlacementInfo info);
    void insert_placement(std::uint32_t image, std::uint32_t placement, std::uint64_t row, std::uint64_t column,
                          ImageProtocol protocol, std::uint64_t eviction_boundary);
    void remove_placement(std::uint32_t image, std::uint32_t placement);
    void remove_image(std::uint32_t image);
    // Drops every placement and the tallest-image record; image protocols and the eviction
    // boundary stay.
    void clear();

    // Removes the placements anchored exactly at `point` whose image came by one of `protocols`.
    void evict_at_point(GridPoint point, std::span<const ImageProtocol> protocols);
    // The same for every anchor from `start` to `end` inclusive (row, then column).
    void evict_between(GridPoint start, GridPoint end, std::span<const ImageProtocol> protocols);
    // The placements anchored in rows start_row - max_height_rows ..= end_row (stable rows), so
    // that images reaching down into the rows are included; sorted by (z_index, image id,
    // placement id, anchor).
    std::vector<PaintedPlacement> placements_in_rows(std::uint64_t start_row, std::uint64_t end_row) const;

    bool empty() const { return point_of_.empty(); }
    std::uint64_t max_height_rows() const { return max_height_rows_; }
    const std::unordered_map<PlacementKey, PlacementInfo, PlacementKeyHash>& placement_info() const { return info_; }
    const std::map<GridPoint, std::set<PlacementKey>>& placements_by_point() const { return by_point_; }
    const std::map<PlacementKey, GridPoint>& point_of_placement() const { return point_of_; }
    const std::unordered_map<std::uint32_t, ImageProtocol>& protocols() const { return protocols_; }
    std::uint64_t eviction_boundary() const { return boundary_; }

private:
    void unlink_point(PlacementKey key, GridPoint point);
    void evict(std::vector<PlacementKey> candidates, std::span<const ImageProtocol> protocols);

    std::unordered_map<PlacementKey, PlacementInfo, PlacementKeyHash> info_;
    std::unordered_map<std::uint32_t, ImageProtocol> protocols_;
    std::map<GridPoint, std::set<PlacementKey>> by_point_;
    std::map<PlacementKey, GridPoint> point_of_;
    std::uint64_t max_height_rows_ = 0;
    std::uint64_t boundary_ = 0;
};

}  // namespace kivo::terminal::model::image_map
