/*
 * Routes an event to the child first and then, if the child left it or always_run_handlers is set,
 * to the handler for its type. Painting prepares this by recording the element's origin and the
 * topmost layer the child reached. Dispatch uses that layer to tell whether something covers the
 * pointer, and call_mouse uses the origin to test the visible bounds. An event that arrives before
 * the first paint is offered to the child, then logged and dropped.
 */
#include "elements/event_handler.h"

#include "log.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

namespace {
// Layers are indexed from zero, so a list of three yields index 2. Called after the child's paint,
// it takes in layers the child added to the same list, which therefore do not count as covering
// the child.
ZIndex topmost_of_current_list(const scene::Scene& scene) {
  ZIndex current = scene.current_z_index();
  const auto& list = current.list == scene::LayerList::overlay ? scene.overlay_layers() : scene.layers();
  return ZIndex{current.list, list.size() - 1};
}
}  // namespace

void EventHandler::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  recorded_ = ElementOrigin{ctx.scene.current_z_index(), origin};
  child_->paint(origin, ctx, app);
  child_max_z_index_ = topmost_of_current_list(ctx.scene);
}

bool EventHandler::call_mouse(MouseHandler& handler, Vec2 position, EventContext& ctx, const AppContext& app) {
  if (!handler) return false;
  auto size = child_->size();
  // Paint sets recorded_ before child_max_z_index_, and dispatch_event returns early without the
  // latter, so the origin is present here; a child without a size stops the program.
  if (!recorded_ || !size) kivo::fatal("called `Option::unwrap()` on a `None` value");
  if (!ctx.last_scene()) return false;
  auto visible = ctx.visible_bounds(*recorded_, *size);
  if (!visible) return false;
  bool inside = position.x >= visible->min.x && position.x <= visible->max.x && position.y >= visible->min.y &&
                position.y <= visible->max.y;
  return inside && handler(ctx, app, position);
}

bool EventHandler::dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) {
  bool child = child_->dispatch_event(event, ctx, app);
  if (child && !always_run_handlers) return true;
  if (!child_max_z_index_) {
    kivo::log::get("kivoui::elements::event_handler")
        ->error("Dispatching event {} on EventHandler element which was never painted.", event::variant_name(event));
    return false;
  }
  auto position = event::mouse_position(event);
  bool covered = position && ctx.is_covered(*child_max_z_index_, *position);
  // A covered move goes on: on_mouse_moved may still run, while on_mouse_hover also needs
  // hover_when_covered.
  if (covered && !std::holds_alternative<event::MouseMoved>(event)) return child;

  // A child that took the event leaves the handlers out unless they always run.
  const auto after_child = [&](MouseHandler& handler, Vec2 position) {
    // The handler is called before the results are combined, since child || call_mouse(...) would
    // skip it when the child took the event.
    const bool handled = call_mouse(handler, position, ctx, app);
    return child || handled;
  };
  return std::visit(
      [&](const auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, event::KeyDown>) {
          return on_key_down ? on_key_down(ctx, app, e) : child;
        } else if constexpr (std::is_same_v<E, event::ScrollWheel>) {
          return on_scroll_wheel ? on_scroll_wheel(ctx, app, e.delta, e.modifiers) : child;
        } else if constexpr (std::is_same_v<E, event::LeftMouseDown>) {
          return after_child(on_left_mouse_down, e.position);
        } else if constexpr (std::is_same_v<E, event::LeftMouseUp>) {
          return after_child(on_left_mouse_up, e.position);
        } else if constexpr (std::is_same_v<E, event::MiddleMouseDown>) {
          return after_child(on_middle_mouse_down, e.position);
        } else if constexpr (std::is_same_v<E, event::RightMouseDown>) {
          return after_child(on_right_mouse_down, e.position);
        } else if constexpr (std::is_same_v<E, event::ForwardMouseDown>) {
          return after_child(on_forward_mouse_down, e.position);
        } else if constexpr (std::is_same_v<E, event::BackMouseDown>) {
          return after_child(on_back_mouse_down, e.position);
        } else if constexpr (std::is_same_v<E, event::LeftMouseDragged>) {
          // A drag tries the drag, hover and move handlers in turn until one returns true. The
          // first two run even if the child took the event; the last does not.
          if (call_mouse(on_left_mouse_dragged, e.position, ctx, app)) return true;
          if (call_mouse(on_mouse_hover, e.position, ctx, app)) return true;
          return child || call_mouse(on_mouse_moved, e.position, ctx, app);
        } else if constexpr (std::is_same_v<E, event::MouseMoved>) {
          bool may_hover = (!e.is_synthetic || accept_synthetic_moves) && (!covered || hover_when_covered);
          if (may_hover && call_mouse(on_mouse_hover, e.position, ctx, app)) return true;
          if (call_mouse(on_mouse_moved, e.position, ctx, app)) return true;
          return child;
        } else if constexpr (std::is_same_v<E, event::ModifierKeyChanged>) {
          return on_modifier_key_changed ? on_modifier_key_changed(ctx, app, e.key_code, e.state) : child;
        } else {
          return child;
        }
      },
      event);
}

}  // namespace kivoui::elements
