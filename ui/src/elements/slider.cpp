/*
 * Builds a slider from rectangles and containers and turns mouse events on it into values. `build`
 * assembles a rounded track, a hoverable thumb and, while hovered, a halo, and hands them with a
 * copy of the `Slider` to one element that lays out, paints and listens. Events work from the size
 * and origin recorded by layout and paint, so they do nothing before the first paint. The elements
 * are rebuilt, but the drag state sits behind a shared pointer: the event handler writes it and
 * `thumb_fraction` reads it, which lets a drag continue across renders.
 */
#include "elements/slider.h"

#include <algorithm>

#include "elements/empty.h"
#include "elements/rect.h"
#include "elements/size_elements.h"
#include "fatal.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

namespace {

constexpr float halo_spread = 5;

ElementPtr circle(float diameter, Color color) {
  auto r = std::make_unique<rect::Rect>();
  r->with_background(color);
  for (std::size_t i = 0; i < 4; ++i) r->with_corner(i, scene::CornerRadius::percentage(50));
  return std::make_unique<ConstrainedBox>(std::move(r), SizeConstraint::strict({diameter, diameter}));
}

// Lays the track out, puts the thumb at its fraction of the track and turns presses and drags
// into values.
class SliderElement : public ElementBase {
 public:
  // Copies the whole `Slider`, so the element does not depend on the one `build` was called on;
  // the copied `drag_state` still points at the same shared value.
  SliderElement(const Slider& slider, ElementPtr track, std::unique_ptr<Hoverable> thumb, ElementPtr halo)
      : slider_(slider), track_(std::move(track)), thumb_(std::move(thumb)), halo_(std::move(halo)) {}

  // The size is the track's width, margins included, and at least the thumb's height. The halo is
  // laid out but not counted, so it overhangs the slider by `halo_spread` instead of moving its
  // neighbours when it appears.
  Vec2 layout(const SizeConstraint& c, LayoutContext& ctx, const AppContext& app) override {
    Vec2 track = track_->layout(c, ctx, app);
    const float u = slider_.thumb_diameter;
    thumb_->layout(SizeConstraint::strict({u, u}), ctx, app);
    if (halo_) halo_->layout(SizeConstraint::strict({u + 2 * halo_spread, u + 2 * halo_spread}), ctx, app);
    size_ = Vec2{track.x, std::max(track.y, u)};
    return *size_;
  }
  void after_layout(AfterLayoutContext& ctx, const AppContext& app) override {
    track_->after_layout(ctx, app);
    thumb_->after_layout(ctx, app);
    if (halo_) halo_->after_layout(ctx, app);
  }
  void paint(Vec2 origin, PaintContext& ctx, const AppContext& app) override {
    record_origin(ctx.scene, origin);
    track_->paint(origin, ctx, app);
    Vec2 thumb{origin.x + slider_.thumb_fraction() * travel(), origin.y};
    // Shifting by the spread keeps both circles concentric: a 16 point thumb gets a 26 point halo
    // starting 5 points further up and left. The halo goes first so that the thumb covers its
    // middle.
    if (halo_) halo_->paint(thumb - Vec2{halo_spread, halo_spread}, ctx, app);
    thumb_->paint(thumb, ctx, app);
  }
  bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) override {
    if (!origin_ || !size_) return false;
    // The thumb sees every event before the slider acts on it, so its hover state stays current;
    // its answer is what the branches below return when they ignore the event.
    bool handled = thumb_->dispatch_event(event, ctx, app);
    SliderDragState::Value drag = slider_.drag_state.get();
    if (auto* down = std::get_if<event::LeftMouseDown>(&event)) {
      auto visible = ctx.visible_bounds(*origin_, *size_);
      // A press counts only on the visible part of the slider and where nothing lies above it.
      // Later moves and the release skip this test and rely on `press_x`, so a drag goes on when
      // the pointer leaves the slider.
      if (!visible || !visible->contains(down->position) || ctx.is_covered(origin_->z_index, down->position)) return handled;
      const float thumb_left = origin_->position.x + slider_.thumb_fraction() * travel();
      const float x = down->position.x;
      drag.press_x = x;
      drag.press_on_thumb = x >= thumb_left && x <= thumb_left + slider_.thumb_diameter;
      drag.grab_offset = x - thumb_left;
      slider_.drag_state.set(drag);
      return true;
    }
    if (auto* moved = std::get_if<event::LeftMouseDragged>(&event)) {
      if (!drag.press_x || !drag.press_on_thumb) return handled;
      // The threshold guards only the start of a drag: moving exactly 5 points is still a click,
      // and once `dragging` is set, small moves back towards the press count too.
      if (!drag.dragging && std::abs(moved->position.x - *drag.press_x) <= Slider::drag_threshold) return handled;
      const float before = drag.position;
      const bool started = !drag.dragging;
      drag.dragging = true;
      // Subtracting the grab offset keeps the thumb from jumping under the pointer: pressed at 108
      // with its left edge at 100, then moved to 158, it has its left edge at 150.
      drag.position = fraction_at(moved->position.x - drag.grab_offset);
      slider_.drag_state.set(drag);
      // The first move past the threshold reports even if the fraction equals the one left by an
      // earlier drag. The state is stored beforehand, so a handler that reads it finds the new
      // position.
      if ((started || drag.position != before) && slider_.on_change) slider_.on_change(slider_.name, value_of(drag.position), ctx, app);
      ctx.notify();
      return true;
    }
    if (auto* up = std::get_if<event::LeftMouseUp>(&event)) {
      if (!drag.press_x) return handled;
      // Clears the press and the drag but keeps the last fraction. From here the thumb is drawn
      // from `value` again, so the view has to take over the value given to `on_change_end` or the
      // thumb returns to its old place.
      const SliderDragState::Value ended{false, drag.position, std::nullopt, false, 0};
      slider_.drag_state.set(ended);
      if (drag.dragging) {
        if (slider_.on_change_end) slider_.on_change_end(slider_.name, value_of(drag.position), ctx, app);
        ctx.notify();
        return true;
      }
      if (drag.press_on_thumb) return handled;
      // A click on the track centres the thumb there; the half thumb at either end does nothing.
      const float u = slider_.thumb_diameter;
      const float x = up->position.x;
      // The release position decides, not the press. With the origin at 0, a width of 216 and a
      // thumb of 16, x must lie in 8 to 208; x = 58 puts the left edge at 50, which is 50 / 200 =
      // 0.25.
      if (x < origin_->position.x + u / 2 || x > origin_->position.x + size_->x - u / 2) return handled;
      if (slider_.on_change_end) slider_.on_change_end(slider_.name, value_of(fraction_at(x - u / 2)), ctx, app);
      ctx.notify();
      return true;
    }
    return handled;
  }

 private:
  // Distance the thumb's left edge can move. It reads `size_`, so layout must have run; a slider
  // narrower than its thumb gives 0, which `fraction_at` checks before dividing.
  float travel() const { return std::max(0.0f, size_->x - slider_.thumb_diameter); }
  // The fraction for a thumb whose left edge is at `left`.
  float fraction_at(float left) const {
    const float t = travel();
    return t > 0 ? std::clamp((left - origin_->position.x) / t, 0.0f, 1.0f) : 0;
  }
  float value_of(float fraction) const { return slider_.min + fraction * (slider_.max - slider_.min); }

  Slider slider_;
  ElementPtr track_;
  std::unique_ptr<Hoverable> thumb_;
  ElementPtr halo_;
};

}  // namespace

// Without a value, or with an empty or reversed range, the thumb rests at the start, which also
// avoids dividing by zero. A value outside the range is clamped: for 10 to 30, 15 gives 0.25 and
// 40 gives 1.
float Slider::thumb_fraction() const {
  auto drag = drag_state.get();
  if (drag.dragging) return drag.position;
  if (!value || max <= min) return 0;
  return std::clamp((*value - min) / (max - min), 0.0f, 1.0f);
}

ElementPtr Slider::build() const {
  const bool hovered = thumb_state.get().is_hovered;
  const float u = thumb_diameter;
  const float v = track_height;

  auto pill = std::make_unique<rect::Rect>();
  pill->with_background(track_color);
  for (std::size_t i = 0; i < 4; ++i) pill->with_corner(i, scene::CornerRadius::percentage(50));
  // A given width fixes the pill through equal minimum and maximum; without one only the height is
  // fixed, and the incoming constraint bounds the width.
  SizeConstraint track_size{{width.value_or(0), v}, {width.value_or(infinity), v}};
  Container track(std::make_unique<ConstrainedBox>(std::move(pill), track_size));
  float vertical = std::max(0.0f, (u - v) * 0.5f);
  // Half a thumb on either side makes the pill exactly as long as the thumb's travel, so the
  // thumb's centre runs from one end of the pill to the other. Vertically, a 4 point track under a
  // 16 point thumb gets 6 points above and below.
  track.with_margin({vertical, u * 0.5f, vertical, u * 0.5f});

  ElementPtr halo;
  if (hovered) halo = circle(u + 2 * halo_spread, Color{halo_color.r, halo_color.g, halo_color.b, 100});
  auto thumb = std::make_unique<Hoverable>(circle(u, thumb_color), thumb_state);

  Container outer(std::make_unique<SliderElement>(*this, std::make_unique<Container>(std::move(track)),
                                                  std::move(thumb), std::move(halo)));
  if (margin) outer.with_margin(*margin);
  return std::make_unique<Container>(std::move(outer));
}

}  // namespace kivoui::elements
