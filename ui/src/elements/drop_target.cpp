/*
 * Paints the child before asking for its bounds, because bounds need the origin that painting
 * records.
 */
#include "elements/drop_target.h"

#include "presenter/contexts.h"

namespace kivoui::elements {

void DropTarget::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  child_->paint(origin, ctx, app);
  if (auto bounds = child_->bounds()) ctx.position_cache().register_region(data_, *bounds);
}

}  // namespace kivoui::elements
