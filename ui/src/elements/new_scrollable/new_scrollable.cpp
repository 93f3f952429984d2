/*
 * Sets aside room for the bar, paints the child in a clipped layer with the bar after it, and
 * shares input between the two. The calls build on each other: layout sets size_, after_layout
 * turns the scroll data into bar ratios, and paint needs both before it stores the origin, track,
 * thumb and topmost layer. Events are then tested against that painted geometry. The offset itself
 * stays behind config_, so wheel and drag both end in config_.scroll.
 */
#include "elements/new_scrollable/new_scrollable.h"

#include "fatal.h"
#include "log.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

namespace {
auto logger() { return kivo::log::get("kivoui::elements::new_scrollable"); }
}  // namespace

Vec2 NewScrollable::layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) {
  // The gutter is reserved across the axis: a vertical scroller with a bar 10 thick passes {10,
  // 0}. An overlay bar reserves nothing.
  size_ = config_.layout(axis_, c, from_axes(other(axis_), layout_gutter(), 0), ctx, app);
  return *size_;
}

void NewScrollable::after_layout(AfterLayoutContext& ctx, const AppContext& app) {
  if (!size_) {
    logger()->warn("Calling after_layout on NewScrollable without laying out the element");
    return;
  }
  ScrollData d = config_.after_layout(axis_, viewport(), ctx, app);
  bar_.set_ratios(d, along(viewport(), axis_));
}

void NewScrollable::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  if (!size_) {
    logger()->warn("Calling paint on NewScrollable without laying out the element");
    return;
  }
  ctx.scene.start_layer(scene::ClipBounds::bounded_within_current, Rect::from_origin_size(origin, *size_));
  origin_ = ElementOrigin{ctx.scene.current_z_index(), origin};
  config_.paint(axis_, origin, viewport(), ctx, app);

  // The bar: along the far edge across the axis.
  Vec2 extra = from_axes(other(axis_), look_.thickness(), 0);
  // Nothing is taken off along the axis. A vertical 200x100 box with a bar 10 thick gives avail
  // {190, 100} and a 10x100 track starting at x + 190.
  Vec2 avail = (*size_ - extra).max({0, 0});
  Rect track = axis_ == Axis::vertical
                   ? Rect::from_origin_size({origin.x + size_->x - extra.x, origin.y}, {extra.x, avail.y})
                   : Rect::from_origin_size({origin.x, origin.y + size_->y - extra.y}, {avail.x, extra.y});
  bar_.track_bounds = track;
  if (look_.overlay) {
    ctx.scene.start_layer(scene::ClipBounds::bounded_by, track);
    ctx.scene.draw_rect_with_hit_recording(track).background = Color::transparent();
  } else {
    ctx.scene.draw_rect_with_hit_recording(track).background = look_.track_fill;
  }
  // The ratios come from after_layout, so painting straight after layout ends here.
  if (!bar_.thumb_ratio || !bar_.position_ratio) kivo::fatal("called `Option::unwrap()` on a `None` value");
  bar_.paint_thumb(ctx.scene, look_, axis_, track, along(avail, axis_), config_.bar().thumb_hovered(),
                   config_.bar().hovered());
  if (look_.overlay) ctx.scene.stop_layer();
  bar_.record_topmost(ctx.scene);
  ctx.scene.stop_layer();
}

void NewScrollable::scroll_by_drag(float from, float to, EventContext& ctx, const AppContext& app) {
  // Reads the scroll data afresh, because the offset may have moved since the ratios in bar_ were
  // computed.
  ScrollData d = config_.scroll_data(axis_, viewport(), app);
  auto delta = drag_delta(d, from, to);
  if (!delta || std::abs(*delta) < epsilon) return;
  config_.scroll(from_axes(axis_, *delta, 0), axis_, viewport(), ctx);
}

bool NewScrollable::dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) {
  if (!origin_ || !size_) {
    logger()->warn("Tried to handle event in scrollable before the element is painted");
    return false;
  }
  auto child = [&] { return config_.child().dispatch_event(event, ctx, app); };
  auto position = event::mouse_position(event);
  bool covered = position && bar_.topmost && ctx.is_covered(*bar_.topmost, *position);
  Rect own = Rect::from_origin_size(origin_->position, *size_);
  if (const auto* wheel = std::get_if<event::ScrollWheel>(&event)) {
    if (wheel->modifiers.ctrl || !contains_inclusive(own, wheel->position) || covered) return child();
    if (!config_.delegates_wheel(axis_)) return child();
    if (!bar_.thumb_ratio) kivo::fatal("should be set at event dispatching time");
    // With nothing to scroll the wheel is consumed here, before propagate_ is looked at.
    if (*bar_.thumb_ratio >= 1) return true;
    Vec2 delta = wheel->precise ? wheel->delta : wheel->delta * pixels_per_wheel_line;
    // Without propagate_, a wheel turn at the edge is still consumed; with it, the child gets the
    // event and its answer is returned.
    if (propagate_ && !config_.can_scroll(axis_, viewport(), delta, app)) return child();
    config_.scroll(delta, axis_, viewport(), ctx);
    return true;
  }
  if (!position) return child();
  // paint_thumb stores an empty rectangle when no thumb is needed, so a missing value means the
  // bar was not painted.
  if (!bar_.thumb_bounds) kivo::fatal("Thumb bound should exist");
  std::optional<Rect> content;
  if (std::holds_alternative<event::MouseMoved>(event) && !covered) {
    content = config_.child().bounds();
    if (!content) kivo::fatal("Bounds should exist");
  }
  // An empty result means the bar did not want the event, which then goes to the child.
  auto taken = bar_.dispatch_pointer(event, axis_, covered, config_.bar(), content,
                                     [&](float from, float to) { scroll_by_drag(from, to, ctx, app); }, ctx);
  return taken ? *taken : child();
}

}  // namespace kivoui::elements
