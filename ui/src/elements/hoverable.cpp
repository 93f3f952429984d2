/*
 * Tracks where a wrapped element was painted and uses that to decide which mouse events belong to
 * it. Painting must come first: it records the origin and the topmost child layer that the hit
 * tests read, and until then events only pass through the child. Dispatch gives each event to the
 * child, then sends moves through the hover path with its optional delays, and button events
 * through a press and release path. Both paths share one locked mouse state, and callbacks run
 * after its lock is released.
 */
#include "elements/hoverable.h"

#include "log.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

namespace {
auto logger() { return kivo::log::get("kivoui::elements::hoverable"); }
}  // namespace

// Records the layer before the child paints and the last layer after it. Layers opened by the
// child itself then do not count as covering it: if the list holds five layers once the child is
// done, index 4 is the limit and just what lies above it can hide the element.
void Hoverable::paint(Vec2 origin, PaintContext& ctx, const AppContext& app) {
  origin_ = ElementOrigin{ctx.scene.current_z_index(), origin};
  child_->paint(origin, ctx, app);
  ZIndex current = ctx.scene.current_z_index();
  const auto& list = current.list == scene::LayerList::overlay ? ctx.scene.overlay_layers() : ctx.scene.layers();
  child_max_z_index_ = ZIndex{current.list, list.size() - 1};
}

bool Hoverable::is_mouse_over_element(const scene::Scene* scene, Vec2 p) const {
  if (!origin_) {
    logger()->warn("self.origin was None in `Hoverable::is_mouse_over_element`");
    return false;
  }
  auto size = child_->size();
  if (!size) {
    logger()->warn("self.size() was None in `Hoverable::is_mouse_over_element`");
    return false;
  }
  if (!child_max_z_index_) {
    logger()->warn("self.child_max_z_index was None in `Hoverable::is_mouse_over_element`");
    return false;
  }
  return is_over(scene, p, *size);
}

bool Hoverable::is_over(const scene::Scene* scene, Vec2 p, Vec2 size) const {
  // With no scene from an earlier paint there is nothing to test against, so the pointer counts as
  // outside.
  if (!scene) return false;
  // A clip only shrinks the bounds: a point outside them needs no layer lookup.
  const Rect whole = Rect::from_origin_size(origin_->position, size);
  // Both edges count: origin (10, 20) with size (100, 30) accepts x from 10 to 110 and y from 20
  // to 50.
  if (p.x < whole.min.x || p.x > whole.max.x || p.y < whole.min.y || p.y > whole.max.y) return false;
  auto visible = scene->visible_bounds(origin_->z_index, origin_->position, size);
  if (!visible) return false;
  bool inside = p.x >= visible->min.x && p.x <= visible->max.x && p.y >= visible->min.y && p.y <= visible->max.y;
  return inside && !scene->is_covered(*child_max_z_index_, p);
}

// The child sees the event first, and its answer is kept in `base`. A child that handled the event
// does not stop the handlers here; `base` is returned where this element has nothing of its own to
// report.
bool Hoverable::dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) {
  bool base = child_->dispatch_event(event, ctx, app);
  if (disabled_ || !origin_) return base;
  // Pointer moves reach every hoverable of the window: straight to their handler, with the size
  // looked up once.
  const auto size = child_->size();
  if (!size) return base;
  if (const auto* moved = std::get_if<event::MouseMoved>(&event)) {
    // Origin and size are already checked here. If the layer limit is missing, the slower call
    // logs that and answers false.
    const bool over = child_max_z_index_ ? is_over(ctx.last_scene(), moved->position, *size)
                                         : is_mouse_over_element(ctx.last_scene(), moved->position);
    return mouse_moved(*moved, over, ctx, app, base);
  }
  // Any event other than a move breaks a run of synthetic hover changes, so the next synthetic
  // change is reported again.
  state_.with([](MouseState& s) { s.last_hover_change_synthetic = false; });
  const scene::Scene* scene = ctx.last_scene();
  // These buttons act on the press itself; unlike the left button they leave no pending press and
  // wait for no release.
  auto other_button = [&](const ClickHandler& handler, Vec2 p) {
    if (!is_mouse_over_element(scene, p)) {
      state_.with([](MouseState& s) { s.is_hovered = s.is_mouse_over = false; });
      return base;
    }
    if (!handler) return base;
    handler(ctx, app, p);
    ctx.notify();
    return true;
  };
  return std::visit(
      [&](const auto& e) -> bool {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, event::LeftMouseDown>) {
          if (!is_mouse_over_element(scene, e.position)) {
            state_.with([](MouseState& s) { s.is_hovered = s.is_mouse_over = false; });
            return base;
          }
          // The click count waits here for the release, which decides between click and double
          // click.
          state_.with([&](MouseState& s) { s.pending_press = e.click_count; });
          // With just a double-click handler, the first press returns the child's answer and the
          // second, with count 2, is claimed.
          if (click_ || (e.click_count == 2 && double_click_)) {
            ctx.notify();
            return true;
          }
          return base;
        } else if constexpr (std::is_same_v<E, event::MiddleMouseDown>) {
          return other_button(middle_, e.position);
        } else if constexpr (std::is_same_v<E, event::RightMouseDown>) {
          return other_button(right_, e.position);
        } else if constexpr (std::is_same_v<E, event::ForwardMouseDown>) {
          return other_button(forward_, e.position);
        } else if constexpr (std::is_same_v<E, event::BackMouseDown>) {
          return other_button(back_, e.position);
        } else if constexpr (std::is_same_v<E, event::LeftMouseUp>) {
          // The press is taken out before the hit test, so releasing outside the element drops it
          // and a later release cannot click with it.
          auto press = state_.with([](MouseState& s) { return std::exchange(s.pending_press, std::nullopt); });
          if (!is_mouse_over_element(scene, e.position)) return base;
          if (default_cursor_on_release_) ctx.reset_cursor_if_unset();
          // A count of 2 runs the double-click handler in place of the click handler. Without a
          // double-click handler the same release falls through to an ordinary click.
          if (press && *press == 2 && double_click_) {
            double_click_(ctx, app, e.position);
            ctx.notify();
            return true;
          }
          if (!press || !click_) return base;
          click_(ctx, app, e.position);
          ctx.notify();
          return true;
        } else {
          return base;
        }
      },
      event);
}

bool Hoverable::mouse_moved(const event::MouseMoved& e, bool over, EventContext& ctx, const AppContext& app,
                            bool base) {
  if (!over && state_.at_rest()) return base;
  // One lock for everything a move reads: it runs for every hoverable of the window.
  struct Seen {
    bool was_over;
    bool hovered;
    std::optional<PendingDeadline> cancelled;  // crossing the boundary cancels the other direction's deadline
    std::optional<PendingDeadline> pending;
  };
  // Entering clears a waiting hover-out and leaving clears a waiting hover-in. The deadline for
  // the current direction is just copied, since it must survive until it is due.
  const Seen seen = state_.with([&](MouseState& s) {
    auto& other = over ? s.pending_hover_out : s.pending_hover_in;
    return Seen{std::exchange(s.is_mouse_over, over), s.is_hovered, std::exchange(other, std::nullopt),
                over ? s.pending_hover_in : s.pending_hover_out};
  });
  if (seen.cancelled) ctx.cancel_timer(seen.cancelled->timer);
  if (over != seen.was_over) {
    if (cursor_) {
      if (over) {
        ctx.set_cursor(*cursor_, origin_->z_index);
      } else {
        ctx.reset_cursor_if_unset();
      }
    }
    ctx.notify();
  }
  // Leaving and coming back before the hover-out delay ends finds `hovered` still true. The
  // waiting deadline was cancelled above, so no callback runs in either direction.
  if (seen.hovered == over) return base;
  std::optional<Duration> delay = over ? hover_in_delay_ : hover_out_delay_;
  if (delay) {
    // The first move in a direction starts the timer; later ones compare against its deadline.
    // With a delay of 200 ms, a move at 0 ms arms it, one at 150 ms returns, and the first at 200
    // ms or later changes the hover state.
    if (!seen.pending) {
      auto [timer, deadline] = ctx.notify_after(*delay);
      state_.with([&](MouseState& s) { (over ? s.pending_hover_in : s.pending_hover_out) = PendingDeadline{timer, deadline}; });
      return base;
    }
    if (monotonic_now() < seen.pending->deadline) return base;
  }
  // The call stands left of `||` so that it runs even when the child has already handled the move.
  return set_hovered(over, e.is_synthetic, ctx, app, e.position) || base;
}

bool Hoverable::set_hovered(bool over, bool synthetic, EventContext& ctx, const AppContext& app, Vec2 position) {
  bool back_to_back = false;
  bool changed = state_.with([&](MouseState& s) {
    if (s.is_hovered == over) return false;
    s.is_hovered = over;
    // Two changes in a row that both come from synthetic moves are treated as a loop: the second
    // one neither calls the handler nor asks for a redraw.
    back_to_back = synthetic && s.last_hover_change_synthetic;
    s.last_hover_change_synthetic = synthetic;
    return true;
  });
  if (!changed) return false;
  if (back_to_back) {
    logger()->warn("Not handling MouseMoved event in Hoverable due to back-to-back synthetic events.");
    return false;
  }
  // Called outside `with`, because its mutex is not recursive and a handler that reads the same
  // state handle would otherwise lock it twice.
  if (hover_) hover_(over, ctx, app, position);
  ctx.notify();
  return true;
}

}  // namespace kivoui::elements
