// Attaches mouse, wheel and key handlers to one child. Mouse handlers fire only inside the
// child's visible bounds (edges included) and not under a higher layer.
#pragma once

#include <functional>

#include "elements/element.h"
#include "fatal.h"

namespace kivoui::elements {

// A handler that must not run re-entrantly: a nested call stops the program.
template <class Signature>
class GuardedHandler {
 public:
  GuardedHandler() = default;
  template <class F>
  GuardedHandler(F f) : f_(std::move(f)) {}  // NOLINT: handlers convert implicitly
  explicit operator bool() const { return static_cast<bool>(f_); }
  template <class... Args>
  bool operator()(Args&&... args) {
    if (running_) kivo::fatal("already borrowed: BorrowMutError");
    running_ = true;
    bool result = f_(std::forward<Args>(args)...);
    running_ = false;
    return result;
  }

 private:
  std::function<Signature> f_;
  bool running_ = false;
};

class EventHandler : public SingleChild {
 public:
  using MouseHandler = GuardedHandler<bool(EventContext&, const AppContext&, Vec2)>;
  using KeyHandler = GuardedHandler<bool(EventContext&, const AppContext&, const event::KeyDown&)>;
  using ScrollHandler = GuardedHandler<bool(EventContext&, const AppContext&, Vec2, const event::ModifiersState&)>;
  using ModifierHandler = GuardedHandler<bool(EventContext&, const AppContext&, std::uint8_t, std::uint8_t)>;

  explicit EventHandler(ElementPtr child) : SingleChild(std::move(child)) {}

  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  SelectableElement* as_selectable() override { return nullptr; }
  bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) override;

  MouseHandler on_left_mouse_down, on_left_mouse_up, on_middle_mouse_down, on_right_mouse_down,
      on_forward_mouse_down, on_back_mouse_down, on_mouse_hover, on_mouse_moved, on_left_mouse_dragged;
  ScrollHandler on_scroll_wheel;
  KeyHandler on_key_down;
  ModifierHandler on_modifier_key_changed;
  bool accept_synthetic_moves = false;
  bool hover_when_covered = false;
  bool always_run_handlers = false;

 private:
  bool call_mouse(MouseHandler& handler, Vec2 position, EventContext& ctx, const AppContext& app);

  std::optional<ElementOrigin> recorded_;
  std::optional<ZIndex> child_max_z_index_;
};

}  // namespace kivoui::elements
