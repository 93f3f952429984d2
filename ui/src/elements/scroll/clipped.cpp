/*
 * Narrows the current clip to the element's own bounds and paints the child in a layer of that
 * size.
 */
#include "elements/scroll/clipped.h"

#include "fatal.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

void Clipped::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  origin_ = ElementOrigin{ctx.scene.current_z_index(), origin};
  auto own = size();
  if (!own) kivo::fatal("Clipped element should have a size at time of paint");
  Rect bounds = Rect::from_origin_size(origin, *own);
  Rect clip = bounds;
  if (const auto& current = ctx.scene.current_layer().clip) {
    // Returning here leaves the child without an origin from this paint, which dispatch_event
    // checks before passing events on.
    if (!bounds.intersects(*current)) return;
    clip = bounds.intersection(*current);
  }
  ctx.scene.start_layer(scene::ClipBounds::bounded_by, clip);
  child_->paint(origin, ctx, app);
  ctx.scene.stop_layer();
}

}  // namespace kivoui::elements
