/*
 * Lays the child out at its full length, takes a box no larger than the constraint allows, and
 * paints the child shifted by the offset in state_. Layout must come first, since the range of the
 * offset is the child's length minus the box's. after_layout pulls an offset that is too large
 * back into range, scroll moves it within that range, and paint may change it once more to reveal
 * a saved position.
 */
#include "elements/scroll/clipped_scrollable.h"

#include "fatal.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

Vec2 ClippedScrollable::layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) {
  float cross_max = across(c.max, axis_);
  Vec2 child = child_->layout({from_axes(axis_, 0, cross_max), from_axes(axis_, infinity, cross_max)}, ctx, app);
  size_ = child.max(c.min).min(c.max);
  return *size_;
}

void ClippedScrollable::after_layout(AfterLayoutContext& ctx, const AppContext& app) {
  child_->after_layout(ctx, app);
  auto child = child_->size();
  if (!size_ || !child) return;
  // With content 500 and a box of 200, an offset of 400 drops to 300; content that fits brings it
  // to 0.
  float max_scroll = std::max(along(*child, axis_) - along(*size_, axis_), 0.0f);
  if (state_.offset() > max_scroll) state_.set_offset(max_scroll);
}

std::optional<ScrollData> ClippedScrollable::scroll_data(const AppContext&) const {
  auto child = child_->size();
  // Before layout this reports nothing, whereas scroll treats the same state as fatal.
  if (!size_ || !child) return std::nullopt;
  return ScrollData{state_.offset(), along(*size_, axis_), along(*child, axis_)};
}

void ClippedScrollable::scroll(float delta, EventContext& ctx) {
  auto child = child_->size();
  if (!child) kivo::fatal("child should be laid out before scrolling");
  if (!size_) kivo::fatal("should be laid out before scrolling");
  float content = along(*child, axis_), own = along(*size_, axis_);
  if (content <= own) return;
  float top = state_.offset();
  // The offset falls as delta grows: from 30, a delta of 50 stops at 0.
  float next = std::min(content - own, std::max(top - delta, 0.0f));
  if (std::abs(top - next) > epsilon) {
    state_.set_offset(next);
    ctx.notify();
  }
}

void ClippedScrollable::paint_pass(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  ctx.scene.start_layer(scene::ClipBounds::bounded_by, Rect::from_origin_size(origin, *size_));
  // Taken after the layer starts, so the z-index is that of the clipped layer.
  origin_ = ElementOrigin{ctx.scene.current_z_index(), origin};
  ctx.position_cache().start_scope();
  child_->paint(origin - from_axes(axis_, state_.offset(), 0), ctx, app);
  ctx.position_cache().end_scope();
  ctx.scene.stop_layer();
}

void ClippedScrollable::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  if (!size_) kivo::fatal("size should be set by paint time");
  Rect bounds = Rect::from_origin_size(origin, *size_);
  // Drawn before the snapshot, so restoring the scene keeps it and the second pass need not draw
  // it again.
  ctx.scene.draw_rect_without_hit_recording(bounds);
  auto pending = state_.take_pending_scroll_to();
  if (!pending) return paint_pass(origin, ctx, app);
  auto snapshot = ctx.scene.snapshot();
  paint_pass(origin, ctx, app);
  auto target = ctx.position_cache().get(*pending);
  auto child_bounds = child_->bounds();
  if (!child_bounds) kivo::fatal("bounds on child should be set");
  bool contained = target && child_bounds->min.x <= target->min.x && child_bounds->min.y <= target->min.y &&
                   target->max.x <= child_bounds->max.x && target->max.y <= child_bounds->max.y;
  // The target must lie wholly within the child's full bounds, not just the visible box. Otherwise
  // the first pass stands as the final picture and the offset is unchanged.
  if (!contained) return;
  float own_min = along(bounds.min, axis_), own_max = along(bounds.max, axis_);
  float pos_min = along(target->min, axis_), pos_max = along(target->max, axis_);
  float delta = 0;
  // The end is tested first: for a box of 0 to 100, a target at 130 to 150 gives 50, and so does
  // one at -10 to 150 that overflows both sides.
  if (own_max < pos_max) {
    delta = pos_max - own_max;
  } else if (pos_min < own_min) {
    delta = pos_min - own_min;
  }
  state_.set_offset(state_.offset() + delta);
  ctx.scene.restore(std::move(snapshot));
  paint_pass(origin, ctx, app);
}

}  // namespace kivoui::elements
