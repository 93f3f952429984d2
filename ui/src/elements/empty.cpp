/*
 * Painting just records origin and z-index, which together with the size from layout make bounds()
 * available.
 */
#include "elements/empty.h"

#include "presenter/contexts.h"

namespace kivoui::elements {

void Empty::paint(Vec2 origin, PaintContext& ctx, const AppContext&) { record_origin(ctx.scene, origin); }
void Spacer::paint(Vec2 origin, PaintContext& ctx, const AppContext&) { record_origin(ctx.scene, origin); }

}  // namespace kivoui::elements
