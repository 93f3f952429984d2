/*
 * Wraps a child that scrolls itself and keeps a bar in step with the scroll data it reports. Each
 * pass leaves results for the next: layout the size, after_layout the thumb ratio, paint the
 * origin and the bar's bounds, and event dispatch is fatal if some of these are absent. Events
 * reach the child first; wheel, drag and track input then returns to it as relative scroll calls,
 * so no offset is stored here.
 */
#include "elements/scroll/scrollable.h"

#include "fatal.h"
#include "log.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

namespace {
constexpr const char* unwrap_none = "called `Result::unwrap()` on an `Err` value";
}

ScrollData Scrollable::data(const AppContext& app) const {
  auto d = child_->scroll_data(app);
  if (!d) kivo::fatal("ScrollData should be some to be scrollable");
  return *d;
}

Vec2 Scrollable::layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) {
  Axis cross = other(axis_);
  SizeConstraint inner = c;
  if (!look_.overlay) {
    Vec2 g = from_axes(cross, gutter(), 0);
    // The gutter comes off the cross axis only, clamped so that a space narrower than the bar
    // gives the child zero, not a negative size. With a gutter of 8, a vertical bar and a maximum
    // width of 200, the child is offered 192 and the 8 is added back to the result.
    inner = {(c.min - g).max({0, 0}), (c.max - g).max({0, 0})};
  }
  Vec2 child = child_->layout(inner, ctx, app);
  size_ = look_.overlay ? child : child + from_axes(cross, gutter(), 0);
  return *size_;
}

void Scrollable::after_layout(AfterLayoutContext& ctx, const AppContext& app) {
  child_->after_layout(ctx, app);
  ScrollData d = data(app);
  if (!size_) kivo::fatal(unwrap_none);
  bar_.set_ratios(d, along(*size_, axis_));
}

void Scrollable::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  origin_ = ElementOrigin{ctx.scene.current_z_index(), origin};
  child_->paint(origin, ctx, app);
  if (!size_) kivo::fatal("size should have been set during layout");
  const Vec2 size = *size_;
  float g = gutter();
  Rect track = axis_ == Axis::vertical ? Rect::from_origin_size({origin.x + size.x - g, origin.y}, {g, size.y})
                                       : Rect::from_origin_size({origin.x, origin.y + size.y - g}, {size.x, g});
  bar_.track_bounds = track;
  // The overlay bar gets a layer of its own, clipped to the track; the matching stop_layer below
  // has to close it before painting goes on.
  if (look_.overlay) ctx.scene.start_layer(scene::ClipBounds::bounded_by, track);
  bool active = state_.thumb_hovered() || state_.hovered();
  scene::SceneRect& track_rect = ctx.scene.draw_rect_with_hit_recording(track);
  if (look_.overlay) {
    track_rect.background = Color::transparent();
  } else if (active) {
    track_rect.background = look_.track_fill;
  }
  bar_.paint_thumb(ctx.scene, look_, axis_, track, along(size, axis_), state_.thumb_hovered(), state_.hovered());
  if (look_.overlay) ctx.scene.stop_layer();
  bar_.record_topmost(ctx.scene);
}

void Scrollable::scroll_by_drag(float from, float to, EventContext& ctx, const AppContext& app) {
  if (auto delta = drag_delta(data(app), from, to)) child_->scroll(*delta, ctx);
}

bool Scrollable::dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) {
  bool child = child_->dispatch_event(event, ctx, app);
  if (!bar_.topmost) kivo::fatal(unwrap_none);
  auto position = event::mouse_position(event);
  bool covered = position && ctx.is_covered(*bar_.topmost, *position);
  if (const auto* e = std::get_if<event::ScrollWheel>(&event)) {
    if (e->modifiers.ctrl || !child_->delegate_scroll_wheel() || covered) return child;
    if (!origin_ || !contains_inclusive(Rect::from_origin_size(origin_->position, *size_), e->position)) return child;
    if (!bar_.thumb_ratio) kivo::fatal("should be set at event dispatching time");
    // A thumb that fills its track means there is nothing to scroll, yet the wheel event still
    // counts as handled.
    if (*bar_.thumb_ratio < 1) {
      // Imprecise deltas count lines, so 3 becomes 120 pixels; precise ones are pixels already.
      float factor = e->precise ? 1 : pixels_per_wheel_line;
      child_->scroll(along(e->delta, axis_) * factor, ctx);
    }
    return true;
  }
  if (!bar_.thumb_bounds) {
    if (std::holds_alternative<event::LeftMouseDown>(event))
      kivo::log::get("kivoui::elements::scrollable")
          ->warn("Expected scrollbar thumb bounds to exist in dispatch_event, but got None");
    return child;
  }
  // The content counts as hovered only once it has bounds.
  std::optional<Rect> content = child_->bounds();
  // When the bar gives no answer, the child's own result stands.
  auto taken = bar_.dispatch_pointer(event, axis_, covered, state_, content,
                                     [&](float from, float to) { scroll_by_drag(from, to, ctx, app); }, ctx);
  return taken ? *taken || child : child;
}

}  // namespace kivoui::elements
