// Draws a one-axis scroll bar beside a child that scrolls itself, reserves room for it, and turns
// wheel, thumb-drag and track-click input into relative scroll requests to the child. The bar
// shows while the pointer is over the content or the thumb.
#pragma once

#include "elements/scroll/scroll_bar.h"

namespace kivoui::elements {

class Scrollable : public Element, public ScrollBarOptions<Scrollable> {
 public:
  Scrollable(std::unique_ptr<ScrollableElement> child, Axis axis, ScrollbarState state)
      : child_(std::move(child)), axis_(axis), state_(std::move(state)) {}

  ElementPtr finish() { return std::make_unique<Scrollable>(std::move(*this)); }

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void after_layout(AfterLayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  std::optional<Vec2> size() const override { return size_; }
  std::optional<ElementOrigin> origin() const override { return origin_; }
  bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) override;

  std::optional<Rect> thumb_bounds() const { return bar_.thumb_bounds; }
  std::optional<Rect> track_bounds() const { return bar_.track_bounds; }
  std::optional<float> thumb_size_ratio() const { return bar_.thumb_ratio; }

 private:
  float gutter() const { return look_.thickness(); }
  ScrollData data(const AppContext& app) const;
  void scroll_by_drag(float from, float to, EventContext& ctx, const AppContext& app);

  std::unique_ptr<ScrollableElement> child_;
  Axis axis_;
  ScrollbarState state_;
  ScrollBar bar_;
  std::optional<Vec2> size_;
  std::optional<ElementOrigin> origin_;
};

}  // namespace kivoui::elements
