// The spatial index of one layer's hit-testable bounds.
//
// Painting only appends; the R-tree is bulk-loaded from the appended bounds on the first query
// after a change, which is cheaper than inserting one by one while a frame of thousands of
// elements paints, and queries only happen after the frame is finished. UI thread only.
#pragma once

#include <memory>
#include <vector>

#include "core/geometry.h"

namespace kivoui::scene {

class HitTestIndex {
 public:
  HitTestIndex();
  ~HitTestIndex();
  HitTestIndex(const HitTestIndex& other);
  HitTestIndex& operator=(const HitTestIndex& other);
  HitTestIndex(HitTestIndex&&) noexcept;
  HitTestIndex& operator=(HitTestIndex&&) noexcept;

  void insert(const Rect& bounds);
  // Whether some stored rectangle contains the point, edges included.
  bool contains_point(Vec2 point) const;
  std::size_t size() const { return bounds_.size(); }
  bool empty() const { return bounds_.empty(); }

 private:
  struct Tree;
  std::vector<Rect> bounds_;
  mutable std::unique_ptr<Tree> tree_;  // built lazily; reset on insert
};

}  // namespace kivoui::scene
