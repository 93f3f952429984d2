/*
 * Checks how a scene arranges its layers, clips them and answers hit questions, and how an
 * animated image picks its frame. Starting a layer makes it current and stopping it returns to the
 * one before, while the layer itself stays in its list. A ZIndex names a layer by list and
 * position, and the overlay list ranks above the normal one whatever the order of creation. Clips
 * and coverage are then asked for by that index.
 */
#include "scene/scene.h"

#include <gtest/gtest.h>

#include "scene/animated_image.h"

namespace kivoui::scene {
namespace {

constexpr Rect rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

TEST(Scene, NewSceneHasOneUnclippedNormalLayer) {
  Scene scene(2.0f);
  EXPECT_EQ(scene.layers().size(), 1u);
  EXPECT_TRUE(scene.overlay_layers().empty());
  EXPECT_EQ(scene.current_z_index(), (ZIndex{LayerList::normal, 0}));
  EXPECT_FALSE(scene.layers()[0].clip);
  EXPECT_EQ(scene.scale_factor(), 2.0f);
}

// start_layer takes no list and uses that of the current layer, so the one begun inside an overlay
// becomes overlay 1. After two stops the first normal layer is current again, and the next layer
// becomes normal 1.
TEST(Scene, LayersGoToTheListOfTheCurrentLayer) {
  Scene scene;
  scene.start_overlay_layer(ClipBounds::none);
  EXPECT_EQ(scene.current_z_index(), (ZIndex{LayerList::overlay, 0}));
  scene.start_layer(ClipBounds::none);
  EXPECT_EQ(scene.current_z_index(), (ZIndex{LayerList::overlay, 1}));
  scene.stop_layer();
  scene.stop_layer();
  scene.start_layer(ClipBounds::none);
  EXPECT_EQ(scene.current_z_index(), (ZIndex{LayerList::normal, 1}));
  // A normal layer made after an overlay still lies below it.
  EXPECT_TRUE((ZIndex{LayerList::normal, 1}) < (ZIndex{LayerList::overlay, 0}));
}

// For disjoint rects the expected clip is an empty Rect and not nullopt: no clip means unlimited,
// so nullopt would show everything where nothing should appear.
TEST(Scene, ClipKinds) {
  struct Case {
    ClipBounds kind;
    std::optional<Rect> current;
    Rect given;
    std::optional<Rect> expected;
  };
  const Case cases[] = {
      {ClipBounds::same_as_current, rect(0, 0, 10, 10), rect(5, 5, 50, 50), rect(0, 0, 10, 10)},
      {ClipBounds::same_as_current, std::nullopt, rect(5, 5, 50, 50), std::nullopt},
      {ClipBounds::bounded_by, rect(0, 0, 10, 10), rect(5, 5, 50, 50), rect(5, 5, 50, 50)},
      {ClipBounds::bounded_within_current, rect(0, 0, 10, 10), rect(5, 5, 50, 50), rect(5, 5, 10, 10)},
      {ClipBounds::bounded_within_current, rect(0, 0, 10, 10), rect(20, 20, 30, 30), Rect{}},
      {ClipBounds::bounded_within_current, std::nullopt, rect(20, 20, 30, 30), rect(20, 20, 30, 30)},
      {ClipBounds::none, rect(0, 0, 10, 10), rect(5, 5, 50, 50), std::nullopt},
  };
  for (const Case& c : cases) {
    Scene scene;
    // The current clip is set up with an outer layer. Without one, the unclipped first layer is
    // current, which covers the nullopt cases.
    if (c.current) scene.start_layer(ClipBounds::bounded_by, *c.current);
    scene.start_layer(c.kind, c.given);
    EXPECT_EQ(scene.layer(scene.current_z_index())->clip, c.expected) << static_cast<int>(c.kind);
  }
}

TEST(Scene, VisibleBoundsAreClippedAndAbsentWhenOnlyTouching) {
  Scene scene;
  scene.start_layer(ClipBounds::bounded_by, rect(0, 0, 100, 100));
  ZIndex z = scene.current_z_index();
  // The arguments are origin and size: (50, 50) plus 100 reaches 150, and the clip cuts that to
  // 100.
  EXPECT_EQ(scene.visible_bounds(z, {50, 50}, {100, 100}), rect(50, 50, 100, 100));
  // Starts exactly on the clip's edge at x = 100, so the overlap has no area and counts as not
  // visible.
  EXPECT_EQ(scene.visible_bounds(z, {100, 0}, {10, 10}), std::nullopt);
  EXPECT_EQ(scene.visible_bounds(ZIndex{LayerList::normal, 0}, {100, 0}, {10, 10}), rect(100, 0, 110, 10));
  // There is no overlay layer 7; an unknown index is treated as unclipped.
  EXPECT_EQ(scene.visible_bounds(ZIndex{LayerList::overlay, 7}, {1, 1}, {1, 1}), rect(1, 1, 2, 2));
  // An empty clip hides everything in its layer.
  scene.start_layer(ClipBounds::bounded_within_current, rect(200, 200, 300, 300));
  EXPECT_EQ(scene.visible_bounds(scene.current_z_index(), {0, 0}, {500, 500}), std::nullopt);
}

TEST(Scene, CoveredOnlyByHitTestablePrimitivesOfHigherLayers) {
  Scene scene;
  ZIndex base = scene.current_z_index();
  scene.draw_rect_with_hit_recording(rect(0, 0, 1000, 1000));  // same layer: never covers
  scene.start_layer(ClipBounds::none);
  scene.draw_rect_with_hit_recording(rect(0, 0, 10, 10));
  scene.draw_rect_without_hit_recording(rect(20, 0, 30, 10));
  scene.draw_glyph({40, 5}, 1, 1, 12, Color::black());
  scene.stop_layer();
  scene.start_layer(ClipBounds::none);
  scene.draw_rect_with_hit_recording(rect(50, 0, 60, 10));
  // The flag holds for the whole layer, including the rect recorded before it was set.
  scene.set_current_layer_ignored_by_covered_test();
  scene.stop_layer();
  ZIndex overlay_z;
  scene.start_overlay_layer(ClipBounds::none);
  // Saved now, because stop_layer makes another layer current.
  overlay_z = scene.current_z_index();
  scene.stop_layer();
  scene.start_layer(ClipBounds::none);  // a later normal layer, still below the overlay
  scene.draw_rect_with_hit_recording(rect(0, 100, 10, 110));

  EXPECT_TRUE(scene.is_covered(base, {5, 5}));
  EXPECT_TRUE(scene.is_covered(base, {10, 10}));  // edges included
  // This point and the next two lie on a rect without hit recording, on a glyph and in the ignored
  // layer. The last, (500, 500), lies only in the rect of the base layer itself.
  EXPECT_FALSE(scene.is_covered(base, {25, 5}));
  EXPECT_FALSE(scene.is_covered(base, {40, 5}));
  EXPECT_FALSE(scene.is_covered(base, {55, 5}));
  EXPECT_FALSE(scene.is_covered(base, {500, 500}));
  EXPECT_TRUE(scene.is_covered(base, {5, 105}));
  // The rect at this point was drawn after the overlay was made, yet it does not cover it, as
  // normal layers rank lower.
  EXPECT_FALSE(scene.is_covered(overlay_z, {5, 105}));
  EXPECT_FALSE(scene.is_covered(overlay_z, {5, 5}));
}

TEST(Scene, SnapshotRestoreDiscardsAPass) {
  Scene scene;
  Scene::Snapshot snap = scene.snapshot();
  scene.start_layer(ClipBounds::none);
  scene.draw_rect_with_hit_recording(rect(0, 0, 10, 10));
  // The layer started above is still open. Restoring must therefore bring back the stack of active
  // layers and the recorded hits as well as the layer list. The snapshot is moved from and serves
  // once.
  scene.restore(std::move(snap));
  EXPECT_EQ(scene.layers().size(), 1u);
  EXPECT_EQ(scene.layer_depth(), 1u);
  EXPECT_FALSE(scene.is_covered(scene.current_z_index(), {5, 5}));
}

TEST(SceneDeathTest, StoppingTheLastLayerStops) {
  Scene scene;
  scene.start_layer(ClipBounds::none);
  scene.stop_layer();
  // The first stop only returns to the initial layer; this one would remove that too. EXPECT_DEATH
  // runs the call in a child process, so the test itself continues.
  EXPECT_DEATH(scene.stop_layer(), "popped the last layer from active_layer_index_stack");
}

}  // namespace
}  // namespace kivoui::scene

namespace kivoui::scene {
namespace {

// frame_at works on any frame type with a delay_ms, so the test needs no pixel data.
struct TestFrame {
  std::uint32_t delay_ms;
};

// The two delays make a loop of 150 ms. At 170 the loop is 20 ms into frame 0, which leaves 80; at
// 120 it is 20 ms into frame 1, which leaves 30 of its 50.
TEST(AnimatedImage, PicksTheFrameAndTheTimeUntilTheNext) {
  std::vector<TestFrame> frames{{100}, {50}};
  EXPECT_EQ(frame_at(frames, 170), (FrameAt{0, 80}));  // 170 mod 150 = 20
  EXPECT_EQ(frame_at(frames, 120), (FrameAt{1, 30}));
  EXPECT_EQ(frame_at(frames, 0), (FrameAt{0, 100}));
  // A total of 0 leaves nothing to take the elapsed time modulo, so it is reported as an error.
  EXPECT_EQ(frame_at(std::vector<TestFrame>{{0}}, 5).error(), "Animated image has duration 0, which is not supported");
}

}  // namespace
}  // namespace kivoui::scene
