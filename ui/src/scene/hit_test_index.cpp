/*
 * Answers point queries over a growing list of rectangles. `bounds_` is the source of truth and
 * the R-tree a cache derived from it: changes to the list drop the tree, and the next query on a
 * non-empty list rebuilds it whole.
 */
#include "scene/hit_test_index.h"

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

namespace kivoui::scene {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

using BoostPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using BoostBox = bg::model::box<BoostPoint>;

struct HitTestIndex::Tree {
  // 16 entries per node: a common choice for in-memory trees of a few thousand boxes.
  bgi::rtree<BoostBox, bgi::rstar<16>> rtree;
};

HitTestIndex::HitTestIndex() = default;
// Defined here, where `Tree` is complete, because the `unique_ptr` member needs that to delete it.
HitTestIndex::~HitTestIndex() = default;
// Copies only the rectangles; the copy builds its own tree if it is ever queried.
HitTestIndex::HitTestIndex(const HitTestIndex& other) : bounds_(other.bounds_) {}
HitTestIndex& HitTestIndex::operator=(const HitTestIndex& other) {
  if (this != &other) {
    bounds_ = other.bounds_;
    tree_.reset();
  }
  return *this;
}
HitTestIndex::HitTestIndex(HitTestIndex&&) noexcept = default;
HitTestIndex& HitTestIndex::operator=(HitTestIndex&&) noexcept = default;

void HitTestIndex::insert(const Rect& bounds) {
  bounds_.push_back(bounds);
  tree_.reset();
}

bool HitTestIndex::contains_point(Vec2 point) const {
  if (bounds_.empty()) return false;
  if (!tree_) {
    std::vector<BoostBox> boxes;
    boxes.reserve(bounds_.size());
    for (const Rect& r : bounds_) {
      // A rectangle with crossed corners would corrupt the tree; normalise it.
      Vec2 lo = r.min.min(r.max), hi = r.min.max(r.max);
      boxes.emplace_back(BoostPoint{lo.x, lo.y}, BoostPoint{hi.x, hi.y});
    }
    // Filling the tree from a range packs it in one pass.
    tree_ = std::make_unique<Tree>(Tree{{boxes.begin(), boxes.end()}});  // packing construction
  }
  BoostPoint p{point.x, point.y};
  return tree_->rtree.qbegin(bgi::intersects(p)) != tree_->rtree.qend();
}

}  // namespace kivoui::scene
