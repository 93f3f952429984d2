/*
 * Two sizing wrappers: one enforces a minimum size and centres its child in it, the other picks
 * which child to lay out from the constraint offered.
 */
#include "elements/size_elements.h"

#include "fatal.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

Vec2 MinSize::layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) {
  // The child is offered no minimum, so it may come out smaller; a NaN size falls back to the
  // minimum.
  Vec2 child = child_->layout({{0, 0}, c.max}, ctx, app);
  auto axis = [](float min, float v) { return std::isnan(v) ? min : std::max(min, v); };
  size_ = Vec2{axis(c.min.x, child.x), axis(c.min.y, child.y)};
  return *size_;
}

void MinSize::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  if (!size_) kivo::fatal("Size must be set during paint");
  auto child = child_->size();
  if (!child) kivo::fatal("Child size must be set during paint");
  // A 60 wide child in a 100 wide area is shifted right by 20.
  child_->paint(origin + (*size_ - *child) * 0.5f, ctx, app);
}

bool SizeConstraintSwitch::Condition::holds(Vec2 max) const {
  switch (kind) {
    case Kind::MaxWidthBelow: return max.x < limit.x;
    case Kind::MaxHeightBelow: return max.y < limit.y;
    case Kind::MaxSizeBelow: return max.x < limit.x && max.y < limit.y;
  }
  return false;
}

Element& SizeConstraintSwitch::chosen() const {
  if (chosen_ && *chosen_ < cases_.size()) return *cases_[*chosen_].second;
  return *default_child_;
}

Vec2 SizeConstraintSwitch::layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) {
  // Conditions are rechecked only when the constraint changes, and the first that holds wins, so
  // their order matters; if none does, the default child is laid out.
  if (!cached_for_ || !(*cached_for_ == c)) {
    ++evaluations_;
    chosen_.reset();
    for (std::size_t i = 0; i < cases_.size(); ++i) {
      if (cases_[i].first.holds(c.max)) {
        chosen_ = i;
        break;
      }
    }
    cached_for_ = c;
  }
  return chosen().layout(c, ctx, app);
}

}  // namespace kivoui::elements
