// An element that takes the smallest size it is allowed and draws nothing.
#pragma once

#include "elements/element.h"

namespace kivoui::elements {

class Empty : public ElementBase {
 public:
  Vec2 layout(const SizeConstraint& c, LayoutContext&, const AppContext&) override { return *(size_ = c.min); }
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
};

// A fixed-size box: useful as a spacer, and as the leaf of layouts in tests.
class Spacer : public ElementBase {
 public:
  explicit Spacer(Vec2 size) : want_(size) {}
  Vec2 layout(const SizeConstraint& c, LayoutContext&, const AppContext&) override {
    return *(size_ = want_.clamp(c.min, c.max));
  }
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;

 private:
  Vec2 want_;
};

}  // namespace kivoui::elements
