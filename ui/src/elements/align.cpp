/*
 * Takes all the finite space offered, lets the child be as small as it likes, and paints it by
 * lining up the same relative point of box and child. Painting needs the size stored by layout.
 */
#include "elements/align.h"

#include "fatal.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

Vec2 Align::layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) {
  Vec2 child = child_->layout({{0, 0}, c.max}, ctx, app);
  auto axis = [](float max, float min, float child_size) {
    if (!std::isinf(max)) return max;
    // On an unbounded axis the box wraps the child but keeps the minimum, which also replaces a
    // NaN size.
    return std::isnan(child_size) ? min : std::max(min, child_size);
  };
  size_ = Vec2{axis(c.max.x, c.min.x, child.x), axis(c.max.y, c.min.y, child.y)};
  return *size_;
}

void Align::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  if (!size_) kivo::fatal("called `Option::unwrap()` on a `None` value");
  auto child = child_->size();
  if (!child) kivo::fatal("called `Option::unwrap()` on a `None` value");
  // Alignments -1, 0 and 1 give 0, half and the full size: box 100, child 40, alignment 1 puts the
  // child at 100 - 40 = 60.
  auto anchor = [&](float size, float align) { return size * 0.5f * align + size * 0.5f; };
  float own_x = anchor(size_->x, alignment_.x), own_y = anchor(size_->y, alignment_.y);
  float child_x = anchor(child->x, alignment_.x), child_y = anchor(child->y, alignment_.y);
  child_->paint(origin + Vec2{own_x - std::min(child_x, own_x), own_y - std::min(child_y, own_y)}, ctx, app);
}

}  // namespace kivoui::elements
