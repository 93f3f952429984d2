// Places one child inside a larger box by an alignment from (-1, -1) top-left to (1, 1)
// bottom-right; a child larger than the box sits at the box's origin on that axis.
#pragma once

#include "elements/element.h"

namespace kivoui::elements {

class Align : public SingleChild {
 public:
  explicit Align(ElementPtr child, Vec2 alignment = {0, 0}) : SingleChild(std::move(child)), alignment_(alignment) {}

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  std::optional<Vec2> size() const override { return size_; }
  std::optional<Rect> bounds() const override {
    auto o = child_->origin();
    if (!o || !size_) return std::nullopt;
    return Rect::from_origin_size(o->position, *size_);
  }
  SelectableElement* as_selectable() override { return child_->as_selectable(); }

 private:
  Vec2 alignment_;
  std::optional<Vec2> size_;
};

}  // namespace kivoui::elements
