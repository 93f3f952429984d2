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
  if (!overlay_) {
    Vec2 g = from_axes(cross, gutter(), 0);
    inner = {(c.min - g).max({0, 0}), (c.max - g).max({0, 0})};
  }
  Vec2 child = child_->layout(inner, ctx, app);
  size_ = overlay_ ? child : child + from_axes(cross, gutter(), 0);
  return *size_;
}

void Scrollable::after_layout(AfterLayoutContext& ctx, const AppContext& app) {
  child_->after_layout(ctx, app);
  ScrollData d = data(app);
  if (!size_) kivo::fatal(unwrap_none);
  thumb_ratio_ = elements::thumb_size_ratio(d, along(*size_, axis_));
  position_ratio_ = d.scroll_start / (d.total_size - d.visible_px);
}

void Scrollable::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  origin_ = ElementOrigin{ctx.scene.current_z_index(), origin};
  child_->paint(origin, ctx, app);
  if (!size_) kivo::fatal("size should have been set during layout");
  const Vec2 size = *size_;
  float g = gutter();
  Rect track = axis_ == Axis::vertical ? Rect::from_origin_size({origin.x + size.x - g, origin.y}, {g, size.y})
                                       : Rect::from_origin_size({origin.x, origin.y + size.y - g}, {size.x, g});
  track_bounds_ = track;
  if (overlay_) ctx.scene.start_layer(scene::ClipBounds::bounded_by, track);
  bool active = state_.thumb_hovered() || state_.hovered();
  scene::SceneRect& track_rect = ctx.scene.draw_rect_with_hit_recording(track);
  if (overlay_) {
    track_rect.background = Color::transparent();
  } else if (active) {
    track_rect.background = track_fill_;
  }
  float ratio = thumb_ratio_.value_or(1);
  if (ratio >= 1) {
    thumb_bounds_ = Rect{};
  } else {
    float length = ratio * along(size, axis_);
    float thickness = hidden_ ? 0 : scrollbar_thickness;
    float offset = position_ratio_.value_or(0) * (along(size, axis_) - length);
    Vec2 at = track.min + from_axes(axis_, offset, padding_start_);
    Rect thumb = Rect::from_origin_size(at, from_axes(axis_, length, thickness));
    thumb_bounds_ = thumb;
    scene::SceneRect& thumb_rect = ctx.scene.draw_rect_with_hit_recording(thumb);
    if (state_.thumb_hovered()) {
      thumb_rect.background = thumb_active_fill_;
    } else if (state_.hovered()) {
      thumb_rect.background = thumb_hover_fill_;
    }
    thumb_rect.with_corner_radius(scene::CornerRadius::percentage(50));
  }
  if (overlay_) ctx.scene.stop_layer();
  ZIndex current = ctx.scene.current_z_index();
  const auto& list = current.list == scene::LayerList::overlay ? ctx.scene.overlay_layers() : ctx.scene.layers();
  topmost_ = ZIndex{current.list, list.size() - 1};
}

void Scrollable::scroll_by_drag(float from, float to, EventContext& ctx, const AppContext& app) {
  if (auto delta = drag_delta(data(app), from, to)) child_->scroll(*delta, ctx);
}

bool Scrollable::dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) {
  bool child = child_->dispatch_event(event, ctx, app);
  if (!topmost_) kivo::fatal(unwrap_none);
  auto position = event::mouse_position(event);
  bool covered = position && ctx.is_covered(*topmost_, *position);
  return std::visit(
      [&](const auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, event::ScrollWheel>) {
          if (e.modifiers.ctrl || !child_->delegate_scroll_wheel() || covered) return child;
          if (!origin_ || !contains_inclusive(Rect::from_origin_size(origin_->position, *size_), e.position)) return child;
          if (!thumb_ratio_) kivo::fatal("should be set at event dispatching time");
          if (*thumb_ratio_ < 1) {
            float factor = e.precise ? 1 : pixels_per_wheel_line;
            child_->scroll(along(e.delta, axis_) * factor, ctx);
          }
          return true;
        } else if constexpr (std::is_same_v<E, event::LeftMouseDown>) {
          if (covered) return child;
          if (!thumb_bounds_) {
            kivo::log::get("kivoui::elements::scrollable")
                ->warn("Expected scrollbar thumb bounds to exist in dispatch_event, but got None");
            return child;
          }
          if (!thumb_bounds_->is_empty() && contains_inclusive(*thumb_bounds_, e.position)) {
            state_.set_drag_start(along(e.position, axis_));
            return true;
          }
          if (track_bounds_ && contains_inclusive(*track_bounds_, e.position)) {
            float centre = along(thumb_bounds_->min, axis_) + along(thumb_bounds_->size(), axis_) * 0.5f;
            scroll_by_drag(centre, along(e.position, axis_), ctx, app);
            return true;
          }
          return child;
        } else if constexpr (std::is_same_v<E, event::LeftMouseUp>) {
          if (!state_.drag_start()) return child;
          state_.set_drag_start(std::nullopt);
          return true;
        } else if constexpr (std::is_same_v<E, event::LeftMouseDragged>) {
          auto start = state_.drag_start();
          if (!start) return child;
          float next = along(e.position, axis_);
          state_.set_drag_start(next);
          scroll_by_drag(*start, next, ctx, app);
          return true;
        } else if constexpr (std::is_same_v<E, event::MouseMoved>) {
          if (state_.drag_start()) return child;
          bool thumb = thumb_bounds_ && !thumb_bounds_->is_empty() && contains_inclusive(*thumb_bounds_, e.position) && !covered;
          Rect content = child_->bounds().value_or(Rect{});
          bool hovered = contains_inclusive(content, e.position) && !covered && child_->bounds();
          if (thumb != state_.thumb_hovered() || hovered != state_.hovered()) {
            state_.set_thumb_hovered(thumb);
            state_.set_hovered(hovered);
            ctx.notify();
          }
          return child || thumb;
        } else {
          return child;
        }
      },
      event);
}

}  // namespace kivoui::elements
