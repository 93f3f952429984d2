/*
 * Wraps a child in margins, border and paddings: layout takes them off the child's constraint and
 * adds them back to its size. Painting needs that stored size and goes from the background through
 * the child to the tint.
 */
#include "elements/container.h"

#include "fatal.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

Vec2 Container::chrome() const {
  float w = border_.width;
  Vec2 borders{(border_.left ? w : 0) + (border_.right ? w : 0), (border_.top ? w : 0) + (border_.bottom ? w : 0)};
  return margin_.total() + padding_.total() + borders;
}

Vec2 Container::layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) {
  Vec2 extra = chrome();
  Vec2 zero{0, 0};
  // Clamped at zero so the child never gets a negative limit. With a maximum of 10 and 16 of
  // extras the child is offered 0, and the box still reports at least 16.
  SizeConstraint inner{(c.min - extra).max(zero), (c.max - extra).max(zero)};
  size_ = child_->layout(inner, ctx, app) + extra;
  return *size_;
}

void Container::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  origin_ = ElementOrigin{ctx.scene.current_z_index(), origin};
  if (!size_) kivo::fatal("called `Option::unwrap()` on a `None` value");
  // The margin stays outside the drawn box. Offset and extension change only this rectangle, not
  // the child's place or the reported size.
  Vec2 box_origin = origin + margin_.leading() - background_offset_;
  Vec2 box_size = *size_ - margin_.total() + background_extension_;
  Rect box = Rect::from_origin_size(box_origin, box_size);
  scene::SceneRect& r = ctx.scene.draw_rect_with_hit_recording(box);
  r.background = background_;
  r.border = border_;
  r.corner_radius = corner_radius_;
  if (shadow_) r.drop_shadow = shadow_;

  Vec2 child_origin = origin + margin_.leading() + padding_.leading() +
                      Vec2{border_.left ? border_.width : 0, border_.top ? border_.width : 0};
  child_->paint(child_origin, ctx, app);

  if (foreground_) {
    // A separate layer puts the tint above the child, and leaving it out of the covered test keeps
    // the child reachable by the mouse.
    ctx.scene.start_layer(scene::ClipBounds::same_as_current);
    ctx.scene.set_current_layer_ignored_by_covered_test();
    scene::SceneRect& tint = ctx.scene.draw_rect_with_hit_recording(box);
    tint.background = *foreground_;
    tint.corner_radius = corner_radius_;
    ctx.scene.stop_layer();
  }
}

}  // namespace kivoui::elements
