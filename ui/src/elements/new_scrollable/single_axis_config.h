// Everything the newer scrollable does along one axis: how the child is constrained, how the
// offset is clamped, how the child is painted shifted, how a delta is applied, and bringing a
// saved position into view. Automatic mode shifts and clips the child itself; manual mode leaves
// the offset to a child that scrolls its own content.
#pragma once

#include "elements/scroll/scroll_state.h"

namespace kivoui::elements {

// How far a clipped content must move along an axis to bring the target span [start, end) into
// the view [view_start, view_end): forward when it ends past the view, back when it starts
// before it, not at all when it fits or overflows on both sides.
float scroll_into_view(float view_start, float view_end, float start, float end);

class SingleAxisConfig {
 public:
  // Automatic: the offset lives in `position`.
  SingleAxisConfig(ElementPtr child, ClippedScrollState position, ScrollbarState bar)
      : child_(std::move(child)), position_(std::move(position)), bar_(std::move(bar)) {}
  // Manual: the child scrolls itself along the axis.
  SingleAxisConfig(std::unique_ptr<NewScrollableElement> child, ScrollbarState bar)
      : manual_(child.get()), child_(std::move(child)), bar_(std::move(bar)) {}

  Vec2 layout(Axis axis, const SizeConstraint& constraint, Vec2 reserved, LayoutContext& ctx, const AppContext& app);
  ScrollData after_layout(Axis axis, Vec2 own_size, AfterLayoutContext& ctx, const AppContext& app);
  ScrollData scroll_data(Axis axis, Vec2 own_size, const AppContext& app) const;
  void paint(Axis axis, Vec2 origin, Vec2 own_size, PaintContext& ctx, const AppContext& app);
  void scroll(Vec2 delta, Axis axis, Vec2 own_size, EventContext& ctx);
  bool can_scroll(Axis axis, Vec2 own_size, Vec2 delta, const AppContext& app) const;

  Element& child() { return *child_; }
  ScrollbarState& bar() { return bar_; }
  bool is_manual() const { return manual_ != nullptr; }
  bool delegates_wheel(Axis axis) const { return !manual_ || manual_->delegate_scroll_wheel(axis); }

 private:
  void paint_pass(Axis axis, Vec2 origin, PaintContext& ctx, const AppContext& app);

  NewScrollableElement* manual_ = nullptr;
  ElementPtr child_;
  std::optional<ClippedScrollState> position_;
  ScrollbarState bar_;
  std::optional<float> viewport_max_;
};

}  // namespace kivoui::elements
