// The newer scrolling container along both axes. Each axis is manual (the child scrolls itself
// along it) or clipped (the container keeps the offset, shifts the child and clips it); each has
// its own bar. With both axes clipped, a saved position can be brought into view.
#pragma once

#include <array>

#include "elements/scroll/scroll_bar.h"

namespace kivoui::elements {

struct ScrollAxis {
  static ScrollAxis manual(ScrollbarState bar) {
    ScrollAxis axis;
    axis.bar = std::move(bar);
    return axis;
  }
  // `max_length` bounds the child along the axis; `fill_viewport` makes it at least as long as the view.
  static ScrollAxis clipped(ClippedScrollState state, ScrollbarState bar, std::optional<float> max_length = {},
                            bool fill_viewport = false) {
    ScrollAxis axis;
    axis.bar = std::move(bar);
    axis.clip_state = std::move(state);
    axis.max_length = max_length;
    axis.fill_viewport = fill_viewport;
    return axis;
  }

  ScrollbarState bar;
  std::optional<ClippedScrollState> clip_state;  // absent: manual
  std::optional<float> max_length;
  bool fill_viewport = false;
  ScrollBarLook look;  // its padding and its hidden and overlay flags; the fills are the container's
};

class DualAxisScrollable : public Element {
 public:
  // A manual axis needs a child that implements `NewScrollableElement`.
  DualAxisScrollable(ElementPtr child, ScrollAxis horizontal, ScrollAxis vertical);

  DualAxisScrollable& with_fills(scene::Fill thumb_hover, scene::Fill thumb_active, scene::Fill track);
  DualAxisScrollable& propagate_wheel_at_edge(bool on = true) { propagate_ = on; return *this; }
  ElementPtr finish() { return std::make_unique<DualAxisScrollable>(std::move(*this)); }

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void after_layout(AfterLayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  std::optional<Vec2> size() const override { return size_; }
  std::optional<ElementOrigin> origin() const override { return origin_; }
  bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) override;

  std::optional<Rect> thumb_bounds(Axis axis) const { return bars_[index(axis)].thumb_bounds; }

 private:
  static std::size_t index(Axis axis) { return axis == Axis::horizontal ? 0 : 1; }
  ScrollAxis& axis(Axis a) { return axes_[index(a)]; }
  bool all_clipped() const { return axes_[0].clip_state && axes_[1].clip_state; }
  // The room each bar takes from the layout: x from the vertical bar, y from the horizontal one.
  Vec2 layout_gutters() const;
  Vec2 viewport() const { return (*size_ - layout_gutters()).max({0, 0}); }
  ScrollData scroll_data(Axis a, const AppContext& app);
  void scroll(Axis a, float delta, EventContext& ctx);
  bool can_scroll(Axis a, float delta, const AppContext& app);
  void paint_child(Vec2 origin, PaintContext& ctx, const AppContext& app);
  void paint_bar(Axis a, Vec2 origin, Vec2 extra, PaintContext& ctx);

  ElementPtr child_;
  NewScrollableElement* manual_child_ = nullptr;
  std::array<ScrollAxis, 2> axes_;  // horizontal, vertical
  std::array<ScrollBar, 2> bars_;
  scene::Fill thumb_hover_fill_, thumb_active_fill_, track_fill_;
  bool propagate_ = false;
  std::optional<Vec2> size_;
  std::optional<ElementOrigin> origin_;
  std::optional<ZIndex> topmost_;
};

}  // namespace kivoui::elements
