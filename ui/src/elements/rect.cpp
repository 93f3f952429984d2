/*
 * Takes its size from the constraint alone and turns the stored style into one scene rectangle at
 * paint time.
 */
#include "elements/rect.h"

#include "fatal.h"
#include "presenter/contexts.h"

namespace kivoui::elements::rect {

Vec2 Rect::layout(const SizeConstraint& c, LayoutContext&, const AppContext&) {
  // A scroller passes an infinite maximum along its axis; filling that would give an infinite
  // size.
  size_ = Vec2{std::isinf(c.max.x) ? c.min.x : c.max.x, std::isinf(c.max.y) ? c.min.y : c.max.y};
  return *size_;
}

void Rect::paint(Vec2 origin, PaintContext& ctx, const AppContext&) {
  record_origin(ctx.scene, origin);
  if (!size_) kivo::fatal("size must be set before paint");
  kivoui::Rect bounds = kivoui::Rect::from_origin_size(origin, *size_);
  scene::SceneRect& r =
      hit_recording_ ? ctx.scene.draw_rect_with_hit_recording(bounds) : ctx.scene.draw_rect_without_hit_recording(bounds);
  r.background = background_;
  r.border = border_;
  // Corners that were not set keep the radius the scene rectangle came with.
  for (std::size_t i = 0; i < 4; ++i)
    if (corners_[i]) r.corner_radius[i] = *corners_[i];
  if (shadow_) r.drop_shadow = shadow_;
}

}  // namespace kivoui::elements::rect
