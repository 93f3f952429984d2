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
  SliderElement(const Slider& slider, ElementPtr track, std::unique_ptr<Hoverable> thumb, ElementPtr halo)
      : slider_(slider), track_(std::move(track)), thumb_(std::move(thumb)), halo_(std::move(halo)) {}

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
    if (halo_) halo_->paint(thumb - Vec2{halo_spread, halo_spread}, ctx, app);
    thumb_->paint(thumb, ctx, app);
  }
  bool dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) override {
    if (!origin_ || !size_) return false;
    bool handled = thumb_->dispatch_event(event, ctx, app);
    if (auto* down = std::get_if<event::LeftMouseDown>(&event)) {
      auto visible = ctx.visible_bounds(*origin_, *size_);
      if (!visible || !visible->contains(down->position) || ctx.is_covered(origin_->z_index, down->position)) return handled;
      move_to(down->position.x, ctx, app);
      return true;
    }
    if (auto* drag = std::get_if<event::LeftMouseDragged>(&event)) {
      if (!slider_.drag_state.get().dragging) return handled;
      move_to(drag->position.x, ctx, app);
      return true;
    }
    if (std::holds_alternative<event::LeftMouseUp>(event) && slider_.drag_state.get().dragging) {
      slider_.drag_state.set({false, slider_.drag_state.get().position});
      ctx.notify();
      return true;
    }
    return handled;
  }

 private:
  float travel() const { return std::max(0.0f, size_->x - slider_.thumb_diameter); }
  // The thumb's centre follows the pointer.
  void move_to(float x, EventContext& ctx, const AppContext& app) {
    float t = travel();
    float fraction = t > 0 ? std::clamp((x - origin_->position.x - slider_.thumb_diameter / 2) / t, 0.0f, 1.0f) : 0;
    slider_.drag_state.set({true, fraction});
    if (slider_.on_change) slider_.on_change(slider_.name, slider_.min + fraction * (slider_.max - slider_.min), ctx, app);
    ctx.notify();
  }

  Slider slider_;
  ElementPtr track_;
  std::unique_ptr<Hoverable> thumb_;
  ElementPtr halo_;
};

}  // namespace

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
  SizeConstraint track_size{{width.value_or(0), v}, {width.value_or(infinity), v}};
  Container track(std::make_unique<ConstrainedBox>(std::move(pill), track_size));
  float vertical = std::max(0.0f, (u - v) * 0.5f);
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
