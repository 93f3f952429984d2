#include "elements/new_scrollable/new_scrollable.h"

#include "fatal.h"
#include "log.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

namespace {
auto logger() { return kivo::log::get("kivoui::elements::new_scrollable"); }
}  // namespace

Vec2 NewScrollable::layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) {
  size_ = config_.layout(axis_, c, from_axes(other(axis_), layout_gutter(), 0), ctx, app);
  return *size_;
}

void NewScrollable::after_layout(AfterLayoutContext& ctx, const AppContext& app) {
  if (!size_) {
    logger()->warn("Calling after_layout on NewScrollable without laying out the element");
    return;
  }
  ScrollData d = config_.after_layout(axis_, viewport(), ctx, app);
  thumb_ratio_ = thumb_size_ratio(d, along(viewport(), axis_));
  position_ratio_ = d.scroll_start / (d.total_size - d.visible_px);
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
  Vec2 extra = from_axes(other(axis_), paint_thickness(), 0);
  Vec2 avail = (*size_ - extra).max({0, 0});
  Rect track = axis_ == Axis::vertical
                   ? Rect::from_origin_size({origin.x + size_->x - extra.x, origin.y}, {extra.x, avail.y})
                   : Rect::from_origin_size({origin.x, origin.y + size_->y - extra.y}, {avail.x, extra.y});
  track_bounds_ = track;
  if (overlay_) {
    ctx.scene.start_layer(scene::ClipBounds::bounded_by, track);
    ctx.scene.draw_rect_with_hit_recording(track).background = Color::transparent();
  } else {
    ctx.scene.draw_rect_with_hit_recording(track).background = track_fill_;
  }
  if (!thumb_ratio_ || !position_ratio_) kivo::fatal("called `Option::unwrap()` on a `None` value");
  if (*thumb_ratio_ >= 1) {
    thumb_bounds_ = Rect{};
  } else {
    float length = *thumb_ratio_ * along(avail, axis_);
    float at = *position_ratio_ * std::max(along(avail, axis_) - length, 0.0f);
    Rect thumb = Rect::from_origin_size(track.min + from_axes(axis_, at, padding_start_),
                                        from_axes(axis_, length, hidden_ ? 0 : scrollbar_thickness));
    thumb_bounds_ = thumb;
    scene::SceneRect& r = ctx.scene.draw_rect_with_hit_recording(thumb);
    ScrollbarState& bar = config_.bar();
    if (bar.thumb_hovered()) {
      r.background = thumb_active_fill_;
    } else if (bar.hovered()) {
      r.background = thumb_hover_fill_;
    }
    r.with_corner_radius(scene::CornerRadius::percentage(50));
  }
  if (overlay_) ctx.scene.stop_layer();
  ZIndex current = ctx.scene.current_z_index();
  const auto& list = current.list == scene::LayerList::overlay ? ctx.scene.overlay_layers() : ctx.scene.layers();
  topmost_ = ZIndex{current.list, list.size() - 1};
  ctx.scene.stop_layer();
}

void NewScrollable::scroll_by_drag(float from, float to, EventContext& ctx, const AppContext& app) {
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
  bool covered = position && topmost_ && ctx.is_covered(*topmost_, *position);
  ScrollbarState& bar = config_.bar();
  Rect own = Rect::from_origin_size(origin_->position, *size_);
  if (const auto* wheel = std::get_if<event::ScrollWheel>(&event)) {
    if (wheel->modifiers.ctrl || !contains_inclusive(own, wheel->position) || covered) return child();
    if (!config_.delegates_wheel(axis_)) return child();
    if (!thumb_ratio_) kivo::fatal("should be set at event dispatching time");
    if (*thumb_ratio_ >= 1) return true;
    Vec2 delta = wheel->precise ? wheel->delta : wheel->delta * pixels_per_wheel_line;
    if (propagate_ && !config_.can_scroll(axis_, viewport(), delta, app)) return child();
    config_.scroll(delta, axis_, viewport(), ctx);
    return true;
  }
  if (const auto* down = std::get_if<event::LeftMouseDown>(&event)) {
    if (covered) return child();
    if (!thumb_bounds_) kivo::fatal("Thumb bound should exist");
    if (!thumb_bounds_->is_empty() && contains_inclusive(*thumb_bounds_, down->position)) {
      bar.set_drag_start(along(down->position, axis_));
      return true;
    }
    if (!track_bounds_) kivo::fatal("Track bound should exist");
    if (!contains_inclusive(*track_bounds_, down->position)) return child();
    float centre = along(thumb_bounds_->min, axis_) + along(thumb_bounds_->size(), axis_) * 0.5f;
    scroll_by_drag(centre, along(down->position, axis_), ctx, app);
    return true;
  }
  if (std::holds_alternative<event::LeftMouseUp>(event)) {
    if (!bar.drag_start()) return child();
    bar.set_drag_start(std::nullopt);
    return true;
  }
  if (const auto* dragged = std::get_if<event::LeftMouseDragged>(&event)) {
    auto start = bar.drag_start();
    if (!start) return child();
    float next = along(dragged->position, axis_);
    bar.set_drag_start(next);
    scroll_by_drag(*start, next, ctx, app);
    return true;
  }
  if (const auto* moved = std::get_if<event::MouseMoved>(&event)) {
    if (bar.drag_start()) return child();
    bool thumb = false, hovered = false;
    if (!covered) {
      if (!thumb_bounds_) kivo::fatal("Bounds should exist");
      thumb = !thumb_bounds_->is_empty() && contains_inclusive(*thumb_bounds_, moved->position);
      auto child_bounds = config_.child().bounds();
      if (!child_bounds) kivo::fatal("Bounds should exist");
      hovered = contains_inclusive(*child_bounds, moved->position);
    }
    if (thumb != bar.thumb_hovered() || hovered != bar.hovered()) {
      bar.set_thumb_hovered(thumb);
      bar.set_hovered(hovered);
      ctx.notify();
    }
    return thumb || child();
  }
  return child();
}

}  // namespace kivoui::elements
