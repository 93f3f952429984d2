// The newer scrolling container, along one axis: clipped to its bounds, with a bar that handles
// wheel, thumb drag, track click and hover, and every other event left to the child.
#pragma once

#include "elements/new_scrollable/single_axis_config.h"

namespace kivoui::elements {

class NewScrollable : public Element {
 public:
  NewScrollable(Axis axis, SingleAxisConfig config) : axis_(axis), config_(std::move(config)) {}

  NewScrollable& with_padding(float start, float end) { padding_start_ = start; padding_end_ = end; return *this; }
  NewScrollable& hidden_scrollbar(bool on = true) { hidden_ = on; return *this; }
  NewScrollable& overlay_scrollbar(bool on = true) { overlay_ = on; return *this; }
  NewScrollable& propagate_wheel_at_edge(bool on = true) { propagate_ = on; return *this; }
  NewScrollable& with_fills(scene::Fill thumb_hover, scene::Fill thumb_active, scene::Fill track) {
    thumb_hover_fill_ = std::move(thumb_hover);
    thumb_active_fill_ = std::move(thumb_active);
    track_fill_ = std::move(track);
    return *this;
  }
  ElementPtr finish() { return std::make_unique<NewScrollable>(std::move(*this)); }

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void after_layout(AfterLayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  std::optional<Vec2> size() const override { return size_; }
  std::optional<ElementOrigin> origin() const override { return origin_; }
  bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) override;

  std::optional<Rect> thumb_bounds() const { return thumb_bounds_; }

 private:
  float layout_gutter() const { return overlay_ ? 0 : paint_thickness(); }
  float paint_thickness() const { return padding_start_ + padding_end_ + (hidden_ ? 0 : scrollbar_thickness); }
  Vec2 viewport() const { return (*size_ - from_axes(other(axis_), layout_gutter(), 0)).max({0, 0}); }
  void scroll_by_drag(float from, float to, EventContext& ctx, const AppContext& app);

  Axis axis_;
  SingleAxisConfig config_;
  float padding_start_ = 0, padding_end_ = 0;
  bool hidden_ = false, overlay_ = false, propagate_ = false;
  scene::Fill thumb_hover_fill_, thumb_active_fill_, track_fill_;
  std::optional<Vec2> size_;
  std::optional<float> thumb_ratio_, position_ratio_;
  std::optional<Rect> track_bounds_, thumb_bounds_;
  std::optional<ElementOrigin> origin_;
  std::optional<ZIndex> topmost_;
};

}  // namespace kivoui::elements
