/*
 * Keeps one axis of scrolling in either of two modes. In automatic mode the child is laid out with
 * unlimited length, position_ holds the offset, and painting moves the child back by it; in manual
 * mode the child gets a bounded box and its offset is read and changed through manual_. The offset
 * is brought into range in layout and again in scroll, while after_layout and scroll_data report
 * it to the bar. A pending request to show a saved position is settled during paint.
 */
#include "elements/new_scrollable/single_axis_config.h"

#include "fatal.h"
#include "log.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

namespace {
auto logger() { return kivo::log::get("kivoui::elements::new_scrollable::single_axis_config"); }
std::string debug(const Rect& r) {
  return "Rect { min: (" + std::to_string(r.min.x) + ", " + std::to_string(r.min.y) + "), max: (" +
         std::to_string(r.max.x) + ", " + std::to_string(r.max.y) + ") }";
}
}  // namespace

// For a view of 0 to 100, a target at 120 to 150 gives 50, one at -20 to 30 gives -20, and one at
// -10 to 150 gives 0. A target at 10 to 150 also gives 50: its end is aligned even though its
// start leaves the view.
float scroll_into_view(float view_start, float view_end, float start, float end) {
  if (end > view_end) return start < view_start ? 0 : end - view_end;
  if (start < view_start) return start - view_start;
  return 0;
}

Vec2 SingleAxisConfig::layout(Axis axis, const SizeConstraint& c, Vec2 reserved, LayoutContext& ctx,
                              const AppContext& app) {
  Vec2 zero{0, 0};
  SizeConstraint inner;
  if (manual_) {
    inner = {(c.min - reserved).max(zero), (c.max - reserved).max(zero)};
  } else {
    float across_max = across(c.max, axis);
    // Minimum and maximum are equal across the axis, so the child is held to the width left by the
    // gutter, while its length is free.
    inner = {(from_axes(axis, 0, across_max) - reserved).max(zero), (from_axes(axis, infinity, across_max) - reserved).max(zero)};
  }
  Vec2 child = child_->layout(inner, ctx, app);
  if (position_) {
    float viewport = along(c.max, axis), content = along(child, axis), top = position_->offset();
    // Content that fits, or is now shorter than the offset, goes back to the start; otherwise the
    // offset drops to the last full view. With content 500 and viewport 200, an offset of 400
    // becomes 300; with content 300 it becomes 0.
    if (viewport >= content || content < top) {
      position_->set_offset(0);
    } else if (top > std::max(content - viewport, 0.0f)) {
      position_->set_offset(content - viewport);
    }
  }
  return (reserved + child).clamp(c.min, c.max);
}

ScrollData SingleAxisConfig::after_layout(Axis axis, Vec2 own_size, AfterLayoutContext& ctx, const AppContext& app) {
  // The child goes first, so that a manual child has finished its own pass before its scroll data
  // is read.
  child_->after_layout(ctx, app);
  if (manual_) {
    auto data = manual_->scroll_data(axis, app);
    if (!data) kivo::fatal("Child should have size at after layout");
    return *data;
  }
  auto child = child_->size();
  if (!child) kivo::fatal("Child should have size at after layout");
  return {position_->offset(), along(own_size, axis), along(*child, axis)};
}

ScrollData SingleAxisConfig::scroll_data(Axis axis, Vec2 own_size, const AppContext& app) const {
  if (manual_) {
    auto data = manual_->scroll_data(axis, app);
    if (!data) kivo::fatal("Axis is set to manual scrolling. Child should implement this axis");
    return *data;
  }
  auto child = child_->size();
  if (!child) kivo::fatal("Size should exist");
  return {position_->offset(), along(own_size, axis), along(*child, axis)};
}

void SingleAxisConfig::paint_pass(Axis axis, Vec2 origin, PaintContext& ctx, const AppContext& app) {
  // The offset is read on each pass, which lets the second pass of paint pick up a change made
  // after the first.
  float top = position_->offset();
  ctx.position_cache().start_scope();
  child_->paint(origin - from_axes(axis, top, 0), ctx, app);
  ctx.position_cache().end_scope();
}

void SingleAxisConfig::paint(Axis axis, Vec2 origin, Vec2 own_size, PaintContext& ctx, const AppContext& app) {
  if (manual_) return child_->paint(origin, ctx, app);
  auto pending = position_->take_pending_scroll_to();
  if (!pending) return paint_pass(axis, origin, ctx, app);
  // The target's place is known once the child has painted, so the first pass is a trial: the
  // scene is saved, painted, restored and painted again. This happens even when the target is not
  // found.
  auto snapshot = ctx.scene.snapshot();
  paint_pass(axis, origin, ctx, app);
  auto target = ctx.position_cache().get(*pending);
  if (!target) {
    logger()->warn("Position cache does not contain id: {}", *pending);
  } else {
    auto child_bounds = child_->bounds();
    if (!child_bounds) kivo::fatal("bounds on child should be set");
    if (!target->intersects(*child_bounds)) {
      logger()->warn("bounds of position ID {}, {}, are not contained in scrollable child bounds, {}", *pending,
                     debug(*target), debug(*child_bounds));
    } else {
      float start = along(origin, axis);
      // Saved positions are in painted coordinates, already shifted by the offset, so the
      // difference is added to it. With a view of 0 to 100, offset 40 and a target painted at 130
      // to 150, delta is 50, and the second pass paints the target at 80 to 100.
      float delta = scroll_into_view(start, start + along(own_size, axis), along(target->min, axis), along(target->max, axis));
      position_->set_offset(position_->offset() + delta);
    }
  }
  ctx.scene.restore(std::move(snapshot));
  paint_pass(axis, origin, ctx, app);
}

void SingleAxisConfig::scroll(Vec2 delta, Axis axis, Vec2 own_size, EventContext& ctx) {
  float d = along(delta, axis);
  if (std::abs(d) < epsilon) return;
  if (manual_) return manual_->scroll(d, axis, ctx);
  auto child = child_->size();
  if (!child) kivo::fatal("Size should exist");
  float content = along(*child, axis), viewport = along(own_size, axis);
  if (viewport >= content) return;
  float top = position_->offset();
  // A positive delta moves towards the start. With content 500 and viewport 200, offset 280 and
  // delta -50 stop at 300; offset 30 and delta 50 stop at 0.
  float next = std::min(content - viewport, std::max(top - d, 0.0f));
  if (std::abs(top - next) > epsilon) {
    position_->set_offset(next);
    ctx.notify();
  }
}

bool SingleAxisConfig::can_scroll(Axis axis, Vec2 own_size, Vec2 delta, const AppContext& app) const {
  float d = along(delta, axis);
  // A wheel turn purely across the axis counts as unable to scroll, so a propagating scroller
  // hands it to the child.
  if (d == 0) return false;
  ScrollData data = scroll_data(axis, own_size, app);
  if (d > 0) return data.scroll_start > 0;
  return data.scroll_start + data.visible_px < data.total_size;
}

}  // namespace kivoui::elements
