/*
 * Paints a popup's child and reports left presses that miss it. Painting stores the z-index that
 * event handling later tests for cover, so an event that the child leaves unhandled must come
 * after a paint.
 */
#include "elements/dismiss.h"

#include "fatal.h"
#include "log.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

void Dismiss::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  origin_ = ElementOrigin{ctx.scene.current_z_index(), origin};
  if (cover_window_) {
    // Nothing below is reachable by the mouse.
    ctx.scene.draw_rect_with_hit_recording(Rect::from_origin_size({0, 0}, ctx.window_size()));
    // Painted after the window-wide rectangle, so the child lies above it.
    child_->paint(origin, ctx, app);
  } else {
    ctx.scene.start_layer(scene::ClipBounds::same_as_current);
    child_->paint(origin, ctx, app);
    ctx.scene.stop_layer();
  }
}

bool Dismiss::dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) {
  // The child goes first: a press it handles never dismisses.
  if (child_->dispatch_event(event, ctx, app)) return true;
  if (!origin_) kivo::fatal("called `Option::unwrap()` on a `None` value");
  auto position = event::mouse_position(event);
  // A press on something painted above this element is not a click beside the popup.
  if (position && ctx.is_covered(origin_->z_index, *position)) return false;
  if (std::holds_alternative<event::LeftMouseDown>(event)) {
    if (on_dismiss_) {
      on_dismiss_(ctx, app);
    } else {
      kivo::log::get("kivoui::elements::dismiss")->warn("Dismiss underlay was clicked but no handler was set!");
    }
  }
  return false;
}

}  // namespace kivoui::elements
