/*
 * Stores the child's rectangle under the id, then paints the child at the same origin.
 */
#include "elements/save_position.h"

#include "fatal.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

void SavePosition::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  auto size = child_->size();
  // The size comes from layout, so the position can be saved before the child paints.
  if (!size) kivo::fatal("size must be set before paint");
  Rect rect = Rect::from_origin_size(origin, *size);
  if (transient_) {
    ctx.position_cache().save_transient_position(position_id_, rect);
  } else {
    ctx.position_cache().save_position(position_id_, rect);
  }
  child_->paint(origin, ctx, app);
}

}  // namespace kivoui::elements
