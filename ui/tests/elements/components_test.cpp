// The slider and the text button built from their records.
#include <gtest/gtest.h>

#include "element_harness.h"
#include "elements/rect.h"
#include "elements/slider.h"
#include "elements/text_button.h"

namespace kivoui::elements {
namespace {

using testing::mouse_down;
using testing::mouse_dragged;
using testing::mouse_up;

// Thumb 20 wide, track 4 high: at width 220 the thumb's left edge travels 0..200.
Slider slider(std::optional<float> value, SliderDragState drag = {}) {
  Slider s;
  s.name = "opacity";
  s.min = 10;
  s.max = 30;
  s.value = value;
  s.thumb_diameter = 20;
  s.track_height = 4;
  s.width = 200;
  s.drag_state = std::move(drag);
  return s;
}

const scene::SceneRect* find_rect(const scene::Scene& scene, const std::function<bool(const scene::SceneRect&)>& pred) {
  for (const auto& layer : scene.layers())
    for (const auto& r : layer.rects)
      if (pred(r)) return &r;
  return nullptr;
}
const scene::SceneRect* rect_of_size(const scene::Scene& scene, Vec2 size) {
  return find_rect(scene, [&](const scene::SceneRect& r) { return r.bounds.size() == size; });
}

// The thumb is the painted circle of the thumb's diameter.
std::optional<float> thumb_x(const scene::Scene& scene) {
  auto* r = rect_of_size(scene, {20, 20});
  return r ? std::optional(r->bounds.min.x) : std::nullopt;
}

TEST(Slider, TheThumbFollowsTheClampedValueUnlessDragged) {
  struct Case {
    std::optional<float> value;
    float x;
  };
  for (const Case& c : std::vector<Case>{{10, 0}, {30, 200}, {20, 100}, {-5, 0}, {99, 200}, {std::nullopt, 0}}) {
    testing::Harness h;
    h.mount(slider(c.value).build());
    EXPECT_EQ(h.frame(SizeConstraint::loose({500, 100})), (Vec2{220, 20}));
    EXPECT_EQ(thumb_x(*h.scene), c.x) << c.value.value_or(-1);
  }
  SliderDragState dragging;
  dragging.set({true, 0.25f});
  testing::Harness h;
  h.mount(slider(30, dragging).build());
  h.frame(SizeConstraint::loose({500, 100}));
  EXPECT_EQ(thumb_x(*h.scene), 50);  // a new value from the view does not move a dragged thumb
}

TEST(Slider, WithoutAWidthTheTrackTakesTheConstraint) {
  testing::Harness h;
  Slider s = slider(20);
  s.width.reset();
  h.mount(s.build());
  EXPECT_EQ(h.frame(SizeConstraint::loose({300, 100})).x, 300);
  EXPECT_EQ(thumb_x(*h.scene), 140);
  auto* track = rect_of_size(*h.scene, {280, 4});
  ASSERT_TRUE(track);
  EXPECT_EQ(track->bounds.min, (Vec2{10, 8}));  // centred on the thumb
}

TEST(Slider, DragsReportChangesAndTheirEndAndTrackClicksMoveTheThumb) {
  testing::Harness h;
  SliderDragState drag;
  std::vector<float> changes, ends;
  auto build = [&] {
    Slider s = slider(10, drag);
    s.on_change = [&](const std::string& name, float v, EventContext&, const AppContext&) {
      EXPECT_EQ(name, "opacity");
      changes.push_back(v);
    };
    s.on_change_end = [&](const std::string&, float v, EventContext&, const AppContext&) { ends.push_back(v); };
    h.mount(s.build());
    h.frame(SizeConstraint::loose({500, 100}));
  };
  build();
  // A click on the track's centre puts the thumb's centre there: the middle of the range.
  EXPECT_TRUE(h.send(mouse_down({110, 10})));
  EXPECT_TRUE(h.send(mouse_up({110, 10})));
  EXPECT_TRUE(h.notified());
  // Within half a thumb of either end a click does nothing.
  h.send(mouse_down({5, 10}));
  h.send(mouse_up({5, 10}));
  h.send(mouse_down({215, 10}));
  h.send(mouse_up({215, 10}));
  EXPECT_EQ(ends, (std::vector<float>{20}));
  EXPECT_TRUE(changes.empty());

  // The thumb (at the left end) moves once the pointer has gone 5 px; unchanged steps report nothing.
  h.send(mouse_down({10, 10}));
  h.send(mouse_dragged({13, 10}));
  EXPECT_FALSE(drag.get().dragging);
  h.send(mouse_dragged({60, 10}));
  EXPECT_TRUE(drag.get().dragging);
  build();
  EXPECT_EQ(thumb_x(*h.scene), 50);
  h.send(mouse_dragged({60, 10}));
  h.send(mouse_dragged({400, 10}));  // past the end
  h.send(mouse_up({400, 10}));
  EXPECT_FALSE(drag.get().dragging);
  h.send(mouse_dragged({50, 10}));  // no drag after the release
  EXPECT_EQ(changes, (std::vector<float>{15, 30}));
  EXPECT_EQ(ends, (std::vector<float>{20, 30}));
}

TEST(Slider, TheHoveredThumbHasAHalo) {
  testing::Harness h;
  Slider s = slider(10);
  s.thumb_state.with([](MouseState& m) { m.is_hovered = true; });
  h.mount(s.build());
  h.frame(SizeConstraint::loose({500, 100}));
  auto* halo = rect_of_size(*h.scene, {30, 30});
  ASSERT_TRUE(halo);
  EXPECT_EQ(halo->bounds.min, (Vec2{-5, -5}));
  EXPECT_EQ(halo->background, (scene::Fill{Color{255, 255, 255, 100}}));
}

kivo_core::ui::style::UiComponentStyles background(Color c) {
  kivo_core::ui::style::UiComponentStyles s;
  s.background = kivo_core::ui::style::PaintFill{kivo_core::ui::style::PaintFill::Solid{c}};
  s.padding = kivo_core::ui::style::Lengths::uniform(4);
  return s;
}

TEST(TextButton, HoverWinsOverActiveAndTheTooltipShowsOnceHovered) {
  const Color base{1, 1, 1, 255}, active{2, 2, 2, 255}, hovered{3, 3, 3, 255};
  TextButton button;
  button.base_style = background(base);
  button.active_style = background(active);
  button.hovered_style = background(hovered);
  button.active = true;
  EXPECT_EQ(button.effective_style(false).background, background(active).background);
  EXPECT_EQ(button.effective_style(true).background, background(hovered).background);

  // Without a label the padded box stays around an empty element.
  testing::Harness h;
  TextButton empty;
  empty.base_style = background(base);
  empty.tooltip = std::make_unique<rect::Rect>(rect::Rect().with_background(Color{9, 9, 9, 255}));
  empty.mouse_state.with([](MouseState& m) { m.is_hovered = true; });
  h.mount(empty.build().finish());
  EXPECT_EQ(h.frame(SizeConstraint::loose({500, 100})), (Vec2{8, 8}));
  EXPECT_FALSE(empty.tooltip);  // taken by the build
  ASSERT_FALSE(h.scene->overlay_layers().empty());  // the tooltip above everything
  EXPECT_TRUE(find_rect(*h.scene, [&](const scene::SceneRect& r) { return r.background == scene::Fill{base}; }));
}

}  // namespace
}  // namespace kivoui::elements
