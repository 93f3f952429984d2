// Draws a one-axis scroll bar beside a child that scrolls itself, reserves room for it, and turns
// wheel, thumb-drag and track-click input into relative scroll requests to the child. The bar
// shows while the pointer is over the content or the thumb.
#pragma once

#include "elements/scroll/scroll_state.h"

namespace kivoui::elements {

class Scrollable : public Element {
 public:
  Scrollable(std::unique_ptr<ScrollableElement> child, Axis axis, ScrollbarState state)
      : child_(std::move(child)), axis_(axis), state_(std::move(state)) {}

  Scrollable& with_padding(float start, float end) { padding_start_ = start; padding_end_ = end; return *this; }
  Scrollable& hidden_scrollbar(bool on = true) { hidden_ = on; return *this; }
  Scrollable& overlay_scrollbar(bool on = true) { overlay_ = on; return *this; }
  Scrollable& with_fills(scene::Fill thumb_hover, scene::Fill thumb_active, scene::Fill track) {
    thumb_hover_fill_ = std::move(thumb_hover);
    thumb_active_fill_ = std::move(thumb_active);
    track_fill_ = std::move(track);
    return *this;
  }
  ElementPtr finish() { return std::make_unique<Scrollable>(std::move(*this)); }

  Vec2 layout(const SizeConstraint& constraint, LayoutContext& ctx, const AppContext& app) override;
  void after_layout(AfterLayoutContext& ctx, const AppContext& app) override;
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  std::optional<Vec2> size() const override { return size_; }
  std::optional<ElementOrigin> origin() const override { return origin_; }
  bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) override;

  std::optional<Rect> thumb_bounds() const { return thumb_bounds_; }
  std::optional<Rect> track_bounds() const { return track_bounds_; }
  std::optional<float> thumb_size_ratio() const { return thumb_ratio_; }

 private:
  float gutter() const { return (hidden_ ? 0 : scrollbar_thickness) + padding_start_ + padding_end_; }
  ScrollData data(const AppContext& app) const;
  void scroll_by_drag(float from, float to, EventContext& ctx, const AppContext& app);

  std::unique_ptr<ScrollableElement> child_;
  Axis axis_;
  ScrollbarState state_;
  float padding_start_ = 0, padding_end_ = 0;
  bool hidden_ = false, overlay_ = false;
  scene::Fill thumb_hover_fill_, thumb_active_fill_, track_fill_;
  std::optional<Vec2> size_;
  std::optional<float> thumb_ratio_, position_ratio_;
  std::optional<Rect> track_bounds_, thumb_bounds_;
  std::optional<ElementOrigin> origin_;
  std::optional<ZIndex> topmost_;
};

}  // namespace kivoui::elements
