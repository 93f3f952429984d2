/*
 * Lays out, paints and scrolls one child behind two scroll bars, with the offset of each axis held
 * either by the child or by a shared clip state. Layout picks the child's limits and pulls stale
 * offsets back, after-layout feeds the bars their ratios, and paint shifts the child and draws the
 * tracks and thumbs. That order is required, because painting a bar without ratios is fatal and
 * events are refused before the first paint. Wheel and thumb input both end in the same scroll
 * step, which moves the offset or passes the distance to the child.
 */
#include "elements/new_scrollable/dual_axis_scrollable.h"

#include "elements/new_scrollable/single_axis_config.h"
#include "fatal.h"
#include "log.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

namespace {

auto logger() { return kivo::log::get("kivoui::elements::new_scrollable::dual_axis_config"); }
constexpr std::array<Axis, 2> both{Axis::horizontal, Axis::vertical};

}  // namespace

DualAxisScrollable::DualAxisScrollable(ElementPtr child, ScrollAxis horizontal, ScrollAxis vertical)
    : child_(std::move(child)), axes_{std::move(horizontal), std::move(vertical)} {
  // A borrowed pointer into the object that `child_` owns. It stays valid when `finish()` moves
  // the container, because the child itself does not move. It is null for a child without the
  // interface, which is accepted only if both axes are clipped.
  manual_child_ = dynamic_cast<NewScrollableElement*>(child_.get());
  if ((!axes_[0].clip_state || !axes_[1].clip_state) && !manual_child_)
    kivo::fatal("Axis is set to manual scrolling. Child should implement this axis");
}

DualAxisScrollable& DualAxisScrollable::with_fills(scene::Fill thumb_hover, scene::Fill thumb_active, scene::Fill track) {
  thumb_hover_fill_ = std::move(thumb_hover);
  thumb_active_fill_ = std::move(thumb_active);
  track_fill_ = std::move(track);
  return *this;
}

Vec2 DualAxisScrollable::layout_gutters() const {
  // An overlay bar floats above the content and takes no room from it.
  auto gutter = [](const ScrollBarLook& look) { return look.overlay ? 0 : look.thickness(); };
  return {gutter(axes_[1].look), gutter(axes_[0].look)};
}

Vec2 DualAxisScrollable::layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) {
  const Vec2 gutters = layout_gutters();
  Vec2 min, max;
  for (Axis a : both) {
    const ScrollAxis& s = axis(a);
    const float incoming = along(c.max, a), gutter = along(gutters, a);
    float lo = 0, hi = infinity;
    if (!s.clip_state) {
      // A manual axis gets finite limits, since the child scrolls within the space it is given:
      // 300 offered with a bar of 10 leaves at most 290.
      lo = std::max(along(c.min, a) - gutter, 0.0f);
      hi = std::max(incoming - gutter, 0.0f);
    } else if (all_clipped()) {
      // A clipped child may grow past the view, up to `max_length` if there is one. With 300
      // offered, a maximum of 200, a bar of 10 and `fill_viewport`, the child gets a range of 190
      // to 200.
      hi = s.max_length.value_or(infinity);
      if (s.fill_viewport) lo = std::max(std::min(incoming, hi) - gutter, 0.0f);
    } else if (s.max_length) {
      hi = *s.max_length;
      if (s.fill_viewport) lo = incoming;
    }
    set_along(min, a, lo);
    set_along(max, a, hi);
  }
  const Vec2 child = child_->layout({min, max}, ctx, app);
  if (all_clipped()) {
    for (Axis a : both) {
      ClippedScrollState& state = *axis(a).clip_state;
      const float viewport = along(c.max, a), length = along(child, a), offset = state.offset();
      // The offset outlives a layout, while the content may have shrunk. With 300 offered and a
      // child of 500, an offset of 450 becomes 200, and one of 600, beyond the whole child, goes
      // back to 0.
      if (viewport >= length || offset > length) {
        state.set_offset(0);
      } else if (offset > length - viewport) {
        state.set_offset(length - viewport);
      }
    }
  }
  // A short child keeps the container small: 100 plus a bar of 10 gives 110 if the constraints
  // allow it. A longer child is cut to the maximum.
  size_ = (child + gutters).clamp(c.min, c.max);
  return *size_;
}

// Gives both kinds of axis one form, so that bars, wheel and dragging need not know who holds the
// offset. A manual child that has no data for its axis is a fatal error.
ScrollData DualAxisScrollable::scroll_data(Axis a, const AppContext& app) {
  if (!axis(a).clip_state) {
    auto data = manual_child_->scroll_data(a, app);
    if (!data) kivo::fatal("Axis is set to manual scrolling. Child should implement this axis");
    return *data;
  }
  auto child = child_->size();
  if (!child) kivo::fatal("Should exist");
  return {axis(a).clip_state->offset(), along(viewport(), a), along(*child, a)};
}

void DualAxisScrollable::after_layout(AfterLayoutContext& ctx, const AppContext& app) {
  if (!size_) {
    logger()->warn("Calling after_layout on NewScrollable without laying out the element");
    return;
  }
  child_->after_layout(ctx, app);
  // Runs after the child's own pass, as a manual child is asked for its scroll data here.
  for (Axis a : both) bars_[index(a)].set_ratios(scroll_data(a, app), along(viewport(), a));
}

void DualAxisScrollable::paint_child(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  Vec2 shift;
  // Only clipped axes are shifted; a manual child applies its own offset. An offset of 120 paints
  // the child 120 before the container's origin, and the surrounding layer cuts off what sticks
  // out.
  for (Axis a : both)
    if (axis(a).clip_state) set_along(shift, a, axis(a).clip_state->offset());
  ctx.position_cache().start_scope();
  child_->paint(origin - shift, ctx, app);
  ctx.position_cache().end_scope();
}

void DualAxisScrollable::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  if (!size_) {
    logger()->warn("Calling paint on NewScrollable without laying out the element");
    return;
  }
  // This layer clips the child to the container. The origin is recorded after it starts, so it
  // carries the new layer's index.
  ctx.scene.start_layer(scene::ClipBounds::bounded_within_current, Rect::from_origin_size(origin, *size_));
  origin_ = ElementOrigin{ctx.scene.current_z_index(), origin};

  std::array<std::optional<std::string>, 2> pending;
  // With a manual axis in play the saved positions are not asked for, because the container could
  // not move that axis itself.
  if (all_clipped())
    for (Axis a : both) pending[index(a)] = axis(a).clip_state->take_pending_scroll_to();
  if (!pending[0] && !pending[1]) {
    paint_child(origin, ctx, app);
  } else {
    // Paint once to learn where the saved positions are, then again at the corrected offsets.
    auto snapshot = ctx.scene.snapshot();
    paint_child(origin, ctx, app);
    auto child_bounds = child_->bounds();
    if (!child_bounds) kivo::fatal("bounds on child should be set");
    for (Axis a : both) {
      if (!pending[index(a)]) continue;
      const std::string& id = *pending[index(a)];
      auto target = ctx.position_cache().get(id);
      // An unknown id, or a target outside the child, leaves this axis at its old offset. The
      // other axis is still handled and the second paint still runs.
      if (!target) {
        logger()->warn("Position cache does not contain id: {}", id);
        continue;
      }
      if (!target->intersects(*child_bounds)) {
        logger()->warn("bounds of position ID {} are not contained in scrollable child bounds", id);
        continue;
      }
      const float start = along(origin, a);
      float delta = scroll_into_view(start, start + along(*size_, a), along(target->min, a), along(target->max, a));
      axis(a).clip_state->set_offset(axis(a).clip_state->offset() + delta);
    }
    ctx.scene.restore(std::move(snapshot));
    paint_child(origin, ctx, app);
  }

  // Counts overlay bars as well, unlike the layout gutters, so that neither track runs into the
  // corner where the two meet.
  const Vec2 extra{axes_[1].look.thickness(), axes_[0].look.thickness()};
  paint_bar(Axis::vertical, origin, extra, ctx);
  paint_bar(Axis::horizontal, origin, extra, ctx);
  // The corner belongs to neither track. In a 300x200 container with bars of 10 it is the 10x10
  // square at (290, 190), filled only when both bars take up room.
  if (!axes_[0].look.overlay && !axes_[1].look.overlay) {
    Vec2 avail = (*size_ - extra).max({0, 0});
    ctx.scene.draw_rect_with_hit_recording(Rect::from_origin_size(origin + avail, extra)).background = track_fill_;
  }
  ZIndex current = ctx.scene.current_z_index();
  const auto& list = current.list == scene::LayerList::overlay ? ctx.scene.overlay_layers() : ctx.scene.layers();
  // Read before the layer is closed, so the layers of the child and the bars lie within the limit
  // and do not count as covering the container.
  topmost_ = ZIndex{current.list, list.size() - 1};
  ctx.scene.stop_layer();
}

void DualAxisScrollable::paint_bar(Axis a, Vec2 origin, Vec2 extra, PaintContext& ctx) {
  ScrollAxis& s = axis(a);
  ScrollBar& bar = bars_[index(a)];
  // A copy, so the container's fills do not overwrite the axis's own look.
  ScrollBarLook look = s.look;
  look.thumb_hover_fill = thumb_hover_fill_;
  look.thumb_active_fill = thumb_active_fill_;
  const Vec2 avail = (*size_ - extra).max({0, 0});
  // For 300x200 with bars of 10, the vertical track is 10x190 at x 290 and the horizontal one
  // 290x10 at y 190. `avail` stops at 0 when the container is smaller than its bars.
  Rect track = a == Axis::vertical ? Rect::from_origin_size({origin.x + size_->x - extra.x, origin.y}, {extra.x, avail.y})
                                   : Rect::from_origin_size({origin.x, origin.y + size_->y - extra.y}, {avail.x, extra.y});
  bar.track_bounds = track;
  if (look.overlay) {
    // An overlay track gets its own layer above the child. Its rectangle is transparent but still
    // recorded for hit testing.
    ctx.scene.start_layer(scene::ClipBounds::bounded_by, track);
    ctx.scene.draw_rect_with_hit_recording(track).background = Color::transparent();
  } else {
    ctx.scene.draw_rect_with_hit_recording(track).background = track_fill_;
  }
  if (!bar.thumb_ratio || !bar.position_ratio) kivo::fatal("called `Option::unwrap()` on a `None` value");
  // Hovering over the content counts for both bars, whichever axis noticed it.
  const bool content_hovered = axes_[0].bar.hovered() || axes_[1].bar.hovered();
  bar.paint_thumb(ctx.scene, look, a, track, along(avail, a), s.bar.thumb_hovered(), content_hovered);
  if (look.overlay) ctx.scene.stop_layer();
}

void DualAxisScrollable::scroll(Axis a, float delta, EventContext& ctx) {
  if (std::abs(delta) < epsilon) return;
  if (!axis(a).clip_state) return manual_child_->scroll(delta, a, ctx);
  auto child = child_->size();
  if (!child) kivo::fatal("Size should exist");
  const float length = along(*child, a), view = along(viewport(), a);
  // Content that fits has nowhere to go, and returning here also keeps the upper bound of
  // `std::clamp` from falling below 0, which would be undefined.
  if (view >= length) return;
  ClippedScrollState& state = *axis(a).clip_state;
  const float offset = state.offset();
  // A positive delta moves towards the start. With a child of 500 in a view of 300, offset 50 and
  // delta 80 give 0, while delta -400 gives 200.
  const float next = std::clamp(offset - delta, 0.0f, length - view);
  if (std::abs(next - offset) > epsilon) {
    state.set_offset(next);
    ctx.notify();
  }
}

bool DualAxisScrollable::can_scroll(Axis a, float delta, const AppContext& app) {
  if (delta == 0) return false;
  ScrollData d = scroll_data(a, app);
  // At the end nothing is left for a negative delta: start 200 plus 300 visible equals a total of
  // 500, so the answer is false.
  return delta > 0 ? d.scroll_start > 0 : d.scroll_start + d.visible_px < d.total_size;
}

bool DualAxisScrollable::dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) {
  if (!origin_ || !size_) {
    logger()->warn("Tried to handle event in scrollable before the element is painted");
    return false;
  }
  auto child = [&] { return child_->dispatch_event(event, ctx, app); };
  auto position = event::mouse_position(event);
  const bool covered = position && topmost_ && ctx.is_covered(*topmost_, *position);
  if (const auto* wheel = std::get_if<event::ScrollWheel>(&event)) {
    // Ctrl with the wheel is left to the child, as is a wheel event that is outside the container
    // or covered by a higher layer.
    if (wheel->modifiers.ctrl || covered ||
        !contains_inclusive(Rect::from_origin_size(origin_->position, *size_), wheel->position)) {
      return child();
    }
    // Imprecise wheels report lines, which become pixels here.
    const Vec2 delta = wheel->precise ? wheel->delta : wheel->delta * pixels_per_wheel_line;
    bool any = false;
    for (Axis a : both) {
      const float d = along(delta, a);
      // A manual axis is moved from here only if the child hands its wheel input over; otherwise
      // the child deals with it itself.
      if (!axis(a).clip_state && !manual_child_->delegate_scroll_wheel(a)) continue;
      // A thumb ratio of 1 or more means everything is visible. A missing ratio is read the same
      // way.
      if (bars_[index(a)].thumb_ratio.value_or(1) >= 1 || !can_scroll(a, d, app)) continue;
      scroll(a, d, ctx);
      any = true;
    }
    // If neither axis could move, the child gets the event only when propagation is on. Without it
    // the event is consumed, so nothing further out scrolls at the edge.
    if (!any && propagate_) return child();
    return true;
  }
  if (!position) return child();
  std::optional<bool> taken;
  for (Axis a : {Axis::vertical, Axis::horizontal}) {
    ScrollBar& bar = bars_[index(a)];
    if (!bar.thumb_bounds) kivo::fatal("Thumb bound should exist");
    auto result = bar.dispatch_pointer(event, a, covered, axis(a).bar, child_->bounds(),
                                       [&](float from, float to) {
                                         // The scroll data is read anew for each drag step, since
                                         // the previous step may have changed the offset.
                                         auto delta = drag_delta(scroll_data(a, app), from, to);
                                         if (delta) scroll(a, *delta, ctx);
                                       },
                                       ctx);
    // The vertical bar is asked first, and the first answer stands even if the other bar also
    // responds to a move.
    if (result && !taken) taken = result;
    // Every bar follows the pointer; a press or drag goes to one.
    if (taken && !std::holds_alternative<event::MouseMoved>(event)) break;
  }
  // An answer of false from a bar still counts as an answer and keeps the event from the child.
  return taken ? *taken : child();
}

}  // namespace kivoui::elements
