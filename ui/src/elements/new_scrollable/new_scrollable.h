// The newer scrolling container, along one axis: clipped to its bounds, with a bar that handles
// wheel, thumb drag, track click and hover, and every other event left to the child.
#pragma once

#include "elements/new_scrollable/single_axis_config.h"
#include "elements/scroll/scroll_bar.h"

namespace kivoui::elements {

class NewScrollable : public Element, public ScrollBarOptions<NewScrollable> {
 public:
  NewScrollable(Axis axis, SingleAxisConfig config) : axis_(axis), config_(std::move(config)) {}

  NewScrollable& propagate_wheel_at_edge(bool on = true) { propagate_ = on; return *this; }
  ElementPtr finish() { return std::make_unique<NewScrollable>(std::move(*this)); }

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void after_layout(AfterLayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  std::optional<Vec2> size() const override { return size_; }
  std::optional<ElementOrigin> origin() const override { return origin_; }
  bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) override;

  std::optional<Rect> thumb_bounds() const { return bar_.thumb_bounds; }

 private:
  float layout_gutter() const { return look_.overlay ? 0 : look_.thickness(); }
  Vec2 viewport() const { return (*size_ - from_axes(other(axis_), layout_gutter(), 0)).max({0, 0}); }
  void scroll_by_drag(float from, float to, EventContext& ctx, const AppContext& app);

  Axis axis_;
  SingleAxisConfig config_;
  bool propagate_ = false;
  ScrollBar bar_;
  std::optional<Vec2> size_;
  std::optional<ElementOrigin> origin_;
};

}  // namespace kivoui::elements
