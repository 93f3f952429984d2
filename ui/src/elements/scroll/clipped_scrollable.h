// Shows a child longer than its own box along one axis, clipped and shifted by an offset kept in
// shared state; can bring a saved position of the child into view in the same frame.
#pragma once

#include "elements/scroll/scroll_state.h"

namespace kivoui::elements {

class ClippedScrollable : public ScrollableElement {
 public:
  ClippedScrollable(ElementPtr child, Axis axis, ClippedScrollState state)
      : child_(std::move(child)), axis_(axis), state_(std::move(state)) {}

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void after_layout(AfterLayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  std::optional<Vec2> size() const override { return size_; }
  std::optional<ElementOrigin> origin() const override { return origin_; }
  bool dispatch_event(const Event& e, EventContext& ctx, const AppContext& app) override {
    return child_->dispatch_event(e, ctx, app);
  }

  std::optional<ScrollData> scroll_data(const AppContext& app) const override;
  void scroll(float delta, EventContext& ctx) override;
  bool delegate_scroll_wheel() const override { return true; }

 private:
  void paint_pass(Vec2 origin, PaintContext& ctx, const AppContext& app);

  ElementPtr child_;
  Axis axis_;
  ClippedScrollState state_;
  std::optional<Vec2> size_;
  std::optional<ElementOrigin> origin_;
};

}  // namespace kivoui::elements
