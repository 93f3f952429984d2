// Turns raw mouse events over one child into hover, press, click and other-button callbacks.
//
// The state lives in a `MouseStateHandle` that the owning view creates once and hands to every
// render, so hover and press survive re-renders. Buttons are a hoverable around a child built
// from the current `MouseState`.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "core/clock.h"
#include "core/cursor.h"
#include "core/ids.h"
#include "elements/element.h"

namespace kivoui::elements {

struct PendingDeadline {
  TimerId timer;
  Instant deadline;
};

struct MouseState {
  std::optional<std::uint32_t> pending_press;
  std::optional<PendingDeadline> pending_hover_in;
  std::optional<PendingDeadline> pending_hover_out;
  bool is_hovered = false;
  bool is_mouse_over = false;
  bool last_hover_change_synthetic = false;

  // Not over, not hovered, not pressed and nothing pending: a move elsewhere changes nothing.
  bool at_rest() const { return !pending_press && !pending_hover_in && !pending_hover_out && !is_hovered && !is_mouse_over; }
};

// Shared between the view and every element built from it; each lock is held for one field.
class MouseStateHandle {
 public:
  MouseStateHandle() : state_(std::make_shared<Shared>()) {}
  template <class F>
  decltype(auto) with(F&& f) const {
    std::lock_guard lock(state_->mutex);
    // Runs after `f`, still under the lock.
    struct Refresh {
      Shared& shared;
      ~Refresh() { shared.at_rest.store(shared.state.at_rest(), std::memory_order_release); }
    } refresh{*state_};
    return f(state_->state);
  }
  MouseState get() const { return with([](const MouseState& s) { return s; }); }
  // `MouseState::at_rest` as of the last change, read without the lock: every pointer move asks
  // it of every hoverable in the window.
  bool at_rest() const { return state_->at_rest.load(std::memory_order_acquire); }

 private:
  struct Shared {
    std::mutex mutex;
    MouseState state;
    std::atomic<bool> at_rest{true};
  };
  std::shared_ptr<Shared> state_;
};

class Hoverable : public SingleChild {
 public:
  using HoverHandler = std::function<void(bool hovered, EventContext&, const AppContext&, Vec2 position)>;
  using ClickHandler = std::function<void(EventContext&, const AppContext&, Vec2 position)>;

  Hoverable(ElementPtr child, MouseStateHandle state) : SingleChild(std::move(child)), state_(std::move(state)) {}

  Hoverable& on_hover(HoverHandler h) { hover_ = std::move(h); return *this; }
  Hoverable& on_click(ClickHandler h) { click_ = std::move(h); return *this; }
  Hoverable& on_double_click(ClickHandler h) { double_click_ = std::move(h); return *this; }
  Hoverable& on_middle_click(ClickHandler h) { middle_ = std::move(h); return *this; }
  Hoverable& on_right_click(ClickHandler h) { right_ = std::move(h); return *this; }
  Hoverable& on_forward_click(ClickHandler h) { forward_ = std::move(h); return *this; }
  Hoverable& on_back_click(ClickHandler h) { back_ = std::move(h); return *this; }
  Hoverable& with_hover_in_delay(Duration d) { hover_in_delay_ = d; return *this; }
  Hoverable& with_hover_out_delay(Duration d) { hover_out_delay_ = d; return *this; }
  Hoverable& with_cursor(CursorShape c) { cursor_ = c; return *this; }
  Hoverable& disabled(bool on = true) { disabled_ = on; return *this; }
  Hoverable& default_cursor_on_release(bool on = true) { default_cursor_on_release_ = on; return *this; }
  ElementPtr finish() { return std::make_unique<Hoverable>(std::move(*this)); }

  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override;
  std::optional<ElementOrigin> origin() const override { return origin_; }
  std::optional<ZIndex> z_index() const override { return Element::z_index(); }
  std::optional<Rect> bounds() const override { return Element::bounds(); }
  bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) override;

  // Inside the visible bounds (edges included) and not under a higher layer.
  bool is_mouse_over_element(const scene::Scene* scene, Vec2 position) const;

 private:
  // `is_mouse_over_element` once origin, size and z-index are known to be set.
  bool is_over(const scene::Scene* scene, Vec2 position, Vec2 size) const;
  // `over`: whether the move's position is over the element.
  bool mouse_moved(const event::MouseMoved& e, bool over, EventContext& ctx, const AppContext& app, bool base);
  bool set_hovered(bool over, bool synthetic, EventContext& ctx, const AppContext& app, Vec2 position);

  MouseStateHandle state_;
  std::optional<ElementOrigin> origin_;
  std::optional<ZIndex> child_max_z_index_;
  std::optional<Duration> hover_in_delay_, hover_out_delay_;
  HoverHandler hover_;
  ClickHandler click_, double_click_, middle_, right_, forward_, back_;
  bool disabled_ = false;
  bool default_cursor_on_release_ = false;
  std::optional<CursorShape> cursor_;
};

// A button is a hoverable around a child built from the current mouse state.
struct Button {
  template <class BuildChild>
  static Hoverable build(MouseStateHandle state, BuildChild&& build_child) {
    ElementPtr child = state.with([&](const MouseState& s) { return build_child(s); });
    return Hoverable(std::move(child), std::move(state));
  }
};

}  // namespace kivoui::elements
