/*
 * Lets the mouse move one element and change the width of another. A draggable goes from idle to
 * pressed to dragging and back to idle; painting stores its origin, limits and topmost layer, and
 * event handling uses these for hit tests and for placing the dragged element. A resizable caps
 * its child's width in layout, paints a handle over one edge, and turns handle drags into width
 * changes that the next layout applies. Both keep the progress of a gesture in a state object and
 * rely on a layout and paint before events arrive.
 */
#include "elements/draggable.h"

#include <algorithm>
#include <cmath>

#include "fatal.h"
#include "log.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

namespace {

// Gives the last layer of the list now being painted. Called after the child has painted, it
// includes layers the child added, so the child's own layers do not count as covering it.
ZIndex topmost_of_current_list(const scene::Scene& scene) {
  ZIndex current = scene.current_z_index();
  const auto& list = current.list == scene::LayerList::overlay ? scene.overlay_layers() : scene.layers();
  return ZIndex{current.list, list.size() - 1};
}

bool inside(const Rect& r, Vec2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

}  // namespace

// The preview stands in for the child only during a drag, so the result changes with the phase.
Element& Draggable::shown() const {
  bool dragging = state_.get().phase == DragPhase::Dragging;
  return dragging && preview_ ? *preview_ : *child_;
}

Vec2 Draggable::layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) {
  // The preview is laid out in every phase, because the press that comes before a drag already
  // needs its size to scale the grab offset.
  if (preview_) preview_->layout(SizeConstraint::unbounded(), ctx, app);
  Vec2 size = child_->layout(c, ctx, app);
  return state_.get().phase == DragPhase::Dragging && preview_ ? *preview_->size() : size;
}

// Adds the grab offset `g` (element origin minus pointer at the press) to the pointer `p`. An
// element at (10, 10) pressed at (15, 12) has offset (-5, -2), so a pointer at (50, 40) puts it at
// (45, 38). A locked axis keeps the painted origin; the bounds apply last and can still shift that
// axis.
Vec2 Draggable::dragged_origin(Vec2 p, Vec2 g) const {
  Vec2 at = p + g;
  if (axis_ != DragAxis::Free) {
    if (!origin_) kivo::fatal("origin should exist");
    if (axis_ == DragAxis::HorizontalOnly) at.y = origin_->position.y;
    if (axis_ == DragAxis::VerticalOnly) at.x = origin_->position.x;
  }
  if (resolved_bounds_) {
    auto s = shown().size();
    if (!s) kivo::fatal("size should be set");
    const Rect& b = *resolved_bounds_;
    // The inner max keeps the clamp limits in order. For bounds 0 to 50 and a width of 80 the
    // upper limit is max(0, -30) = 0, so an oversized element sits at the minimum edge.
    at.x = std::clamp(at.x, b.min.x, std::max(b.min.x, b.max.x - s->x));
    at.y = std::clamp(at.y, b.min.y, std::max(b.min.y, b.max.y - s->y));
  }
  return at;
}

void Draggable::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  // This is the element's place in the layout even while it is drawn elsewhere, which is what a
  // locked axis holds on to.
  origin_ = ElementOrigin{ctx.scene.current_z_index(), origin};
  resolved_bounds_ = bounds_fn_ ? bounds_fn_(ctx.position_cache(), ctx.window_size()) : std::nullopt;
  DraggableFields f = state_.get();
  if (f.phase == DragPhase::Dragging) {
    // An overlay layer with no clipping lets the dragged element leave its parent's area.
    ctx.scene.start_overlay_layer(scene::ClipBounds::none);
    shown().paint(dragged_origin(f.position, f.grab_offset), ctx, app);
    ctx.scene.stop_layer();
  } else {
    child_->paint(origin, ctx, app);
  }
  child_max_z_index_ = topmost_of_current_list(ctx.scene);
}

// Picks the smallest region that meets the dragged rectangle and is not excluded, so a target
// nested in a larger one wins. Areas are rounded, and on a tie the first stays. Without an
// exclusion function there are no targets at all.
Draggable::DropTarget Draggable::find_drop_target(Rect dragged, EventContext& ctx, const AppContext& app) const {
  if (!exclusion_) return nullptr;
  DropTarget best;
  long best_area = 0;
  for (const auto& region : ctx.position_cache().registered_regions()) {
    if (!region.bounds.intersects(dragged) || exclusion_(*region.data, app)) continue;
    long area = std::lround(region.bounds.width() * region.bounds.height());
    if (!best || area < best_area) {
      best = region.data;
      best_area = area;
    }
  }
  return best;
}

bool Draggable::dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) {
  auto shown_size = shown().size();
  if (!shown_size) kivo::fatal("size should exist");
  DraggableFields f = state_.get();
  if (f.phase == DragPhase::Dragging) {
    if (const auto* dragged = std::get_if<event::LeftMouseDragged>(&event)) {
      state_.set({DragPhase::Dragging, dragged->position, f.grab_offset});
      Rect r = Rect::from_origin_size(dragged_origin(dragged->position, f.grab_offset), *shown_size);
      if (on_drag_) on_drag_(ctx, app, r, find_drop_target(r, ctx, app));
      ctx.notify();
      return true;
    }
    if (std::holds_alternative<event::LeftMouseUp>(event)) {
      // Computed before the phase turns idle, since the clamping in `dragged_origin` uses the size
      // of the element shown. The position is that of the last drag event, not of the release.
      Rect r = Rect::from_origin_size(dragged_origin(f.position, f.grab_offset), *shown_size);
      state_.set({DragPhase::Idle, f.position, f.grab_offset});
      if (on_drop_) on_drop_(ctx, app, r, find_drop_target(r, ctx, app));
      ctx.clear_pending_cursor_reset();
      ctx.notify();
      return true;
    }
    // During a drag the child gets no events. A new press goes on below and, if it hits, replaces
    // the drag without calling the drop handler.
    if (!std::holds_alternative<event::LeftMouseDown>(event)) return false;
  }
  // The child sees the event first, but handling a press does not stop this element from also
  // preparing a drag.
  bool base = f.phase == DragPhase::Dragging ? false : child_->dispatch_event(event, ctx, app);
  if (const auto* down = std::get_if<event::LeftMouseDown>(&event)) {
    auto shown_origin = shown().origin();
    if (!shown_origin) kivo::fatal("origin should exist");
    if (!ctx.last_scene()) return base;
    auto visible = ctx.visible_bounds(*shown_origin, *shown_size);
    if (!visible || !inside(*visible, down->position)) return base;
    if (!child_max_z_index_) kivo::fatal("child z index should exist");
    if (ctx.is_covered(*child_max_z_index_, down->position)) return base;
    Vec2 grab = origin_->position - down->position;
    if (preview_ && preview_->size() && child_->size()) {
      Vec2 p = *preview_->size(), c = *child_->size();
      // Scales the offset so the pointer holds the preview at the same relative point. With a
      // child of 100 by 40, a preview of 50 by 20 and an offset of (-20, -10), the result is (-10,
      // -5). A zero child length uses factor 1.
      grab = {grab.x * (c.x != 0 ? p.x / c.x : 1), grab.y * (c.y != 0 ? p.y / c.y : 1)};
    }
    state_.set({DragPhase::Pressed, down->position, grab});
    ctx.set_cursor(CursorShape::PointingHand, *child_max_z_index_);
    return true;
  }
  // A release before the threshold is passed is a plain click: the child has already had it, and
  // no drop is reported.
  if (std::holds_alternative<event::LeftMouseUp>(event) && f.phase == DragPhase::Pressed) {
    state_.set({DragPhase::Idle, f.position, f.grab_offset});
    ctx.clear_pending_cursor_reset();
    return true;
  }
  if (const auto* dragged = std::get_if<event::LeftMouseDragged>(&event); dragged && f.phase == DragPhase::Pressed) {
    Vec2 d = dragged->position - f.position;
    // Distance is measured from the press, so slow moves add up. With a threshold of 5, a move of
    // (3, 4) has length 5 and does not yet start a drag.
    if (std::hypot(d.x, d.y) <= threshold_) return base;
    state_.set({DragPhase::Dragging, dragged->position, f.grab_offset});
    // Uses the press position still held in `f`, so the start handler gets the rectangle from
    // before the move.
    Rect r = Rect::from_origin_size(dragged_origin(f.position, f.grab_offset), *shown_size);
    if (on_start_) on_start_(ctx, app, r);
    ctx.notify();
    return true;
  }
  return base;
}

Vec2 Resizable::layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) {
  if (bounds_) {
    auto [lo, hi] = bounds_(app);
    if (lo > hi) {
      kivo::log::get("kivoui::elements::resizable")->error("Resizable: min bound is greater than max bound");
      // `std::clamp` needs ordered limits, so a reversed pair collapses to the lower bound.
      hi = lo;
    }
    state_.with([&](ResizableFields& f) {
      f.bounds = std::pair{lo, hi};
      f.width = std::clamp(f.width, lo, hi);
    });
  }
  float width = state_.width();
  SizeConstraint inner = c;
  // The stored width caps the child but does not force it: a width of 200 turns a range of 0 to
  // 500 into 0 to 200.
  inner.min.x = std::min(std::max(c.min.x, 0.0f), width);
  inner.max.x = std::min(std::max(c.max.x, 0.0f), width);
  return child_->layout(inner, ctx, app);
}

void Resizable::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  origin_ = origin;
  child_->paint(origin, ctx, app);
  auto size = child_->size();
  if (!size) kivo::fatal("called `Option::unwrap()` on a `None` value");
  // The handle lies inside the child's edge and is drawn after the child, so it takes no extra
  // space.
  Vec2 at = side_ == Side::Left ? origin : origin + Vec2{size->x - handle_width, 0};
  Rect handle = Rect::from_origin_size(at, {handle_width, size->y});
  ctx.scene.draw_rect_with_hit_recording(handle).background = handle_fill_;
  handle_bounds_ = handle;
  handle_origin_ = ElementOrigin{ctx.scene.current_z_index(), at};
  child_max_z_index_ = topmost_of_current_list(ctx.scene);
}

bool Resizable::dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) {
  bool base = child_->dispatch_event(event, ctx, app);
  if (const auto* down = std::get_if<event::LeftMouseDown>(&event)) {
    if (!handle_bounds_ || !inside(*handle_bounds_, down->position)) return base;
    state_.with([&](ResizableFields& f) {
      f.dragging = true;
      f.last_position = down->position;
    });
    if (on_resize_) on_resize_(ctx, app);
    return true;
  }
  if (std::holds_alternative<event::LeftMouseUp>(event)) {
    // Clears the flag and tells whether a resize was running, so other releases keep the child's
    // result.
    bool was = state_.with([](ResizableFields& f) { return std::exchange(f.dragging, false); });
    if (!was) return base;
    ctx.clear_pending_cursor_reset();
    if (on_resize_end_) on_resize_end_(ctx, app);
    return true;
  }
  if (const auto* dragged = std::get_if<event::LeftMouseDragged>(&event)) {
    if (!state_.with([](const ResizableFields& f) { return f.dragging; }) || !origin_) return base;
    bool changed = state_.with([&](ResizableFields& f) {
      // Growth is positive on either side: a left handle dragged from 100 to 90 gives +10.
      float delta = side_ == Side::Right ? dragged->position.x - f.last_position.x : f.last_position.x - dragged->position.x;
      // The reference stays put here, so tiny moves add up until they count.
      if (std::abs(delta) < epsilon) return false;
      float old = f.width;
      f.width += delta;
      // With origin 50 and a maximum width of 200, a pointer at 300 leaves the reference at 250,
      // so the width shrinks only once the pointer is left of 250.
      if (f.bounds) f.width = std::clamp(f.width, f.bounds->first, f.bounds->second);
      // The reference follows the edge the width implies, so clamping never lets it drift.
      f.last_position = side_ == Side::Right ? Vec2{origin_->x + f.width, origin_->y}
                                             : *origin_ - Vec2{f.width - old, 0};
      return true;
    });
    if (changed && on_resize_) on_resize_(ctx, app);
    return true;
  }
  if (const auto* moved = std::get_if<event::MouseMoved>(&event)) {
    auto child_origin = child_->origin();
    if (!child_origin) {
      kivo::log::get("kivoui::elements::resizable")->warn("self.z_index() was None in `Resizable`");
      return false;
    }
    bool hovered = false;
    if (handle_origin_ && handle_bounds_ && child_max_z_index_ && ctx.last_scene()) {
      auto visible = ctx.visible_bounds(*handle_origin_, handle_bounds_->size());
      hovered = visible && inside(*visible, moved->position) && !ctx.is_covered(*child_max_z_index_, moved->position);
    }
    // The cursor changes only when the pointer enters or leaves the handle, not on each move.
    if (hovered && !handle_hovered_) ctx.set_cursor(CursorShape::ResizeLeftRight, child_origin->z_index);
    if (!hovered && handle_hovered_) ctx.clear_pending_cursor_reset();
    handle_hovered_ = hovered;
    return true;
  }
  return base;
}

}  // namespace kivoui::elements
