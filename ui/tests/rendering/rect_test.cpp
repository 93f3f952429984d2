#include <gtest/gtest.h>

#include "rendering/offscreen.h"

namespace kivoui::rendering {
namespace {

using testing::OffscreenWindow;

#define OPEN_WINDOW(name, w, h)                                       \
  auto name = OffscreenWindow::open(w, h);                           \
  if (!name) GTEST_SKIP() << "no OpenGL 4.3 context on this machine"

TEST(RectRendering, SolidRoundedBorderedAndShadowedRects) {
  OPEN_WINDOW(window, 64, 48);
  scene::Scene scene(1.0f);
  // A square red rect with no radius: hard edges.
  scene.draw_rect_without_hit_recording(Rect{{2, 2}, {12, 12}}).with_background(Color{255, 0, 0, 255});
  // A rounded blue rect with a 2 px green border.
  scene.draw_rect_without_hit_recording(Rect{{20, 4}, {44, 28}})
      .with_background(Color{0, 0, 255, 255})
      .with_corner_radius(scene::CornerRadius::points(8))
      .with_border(scene::Border::all(2, Color{0, 255, 0, 255}));
  // A white rect casting a black shadow.
  scene.draw_rect_without_hit_recording(Rect{{48, 30}, {58, 40}})
      .with_background(Color{255, 255, 255, 255})
      .with_drop_shadow(scene::DropShadow{{2, 2}, Color{0, 0, 0, 255}, 2, 4});
  ASSERT_TRUE(window->draw(scene));

  auto px = [&](int x, int y) { return window->pixel(x, y); };
  EXPECT_EQ(px(2, 2).r, 255);
  EXPECT_EQ(px(11, 11).r, 255);
  EXPECT_EQ(px(12, 12).a, 0);  // the maximum edge is exclusive
  EXPECT_EQ(px(1, 1).a, 0);
  // Inside the border: blue; on the border: green; the corner itself is cut away.
  EXPECT_EQ(px(32, 16).b, 255);
  EXPECT_EQ(px(32, 16).g, 0);
  EXPECT_GT(px(32, 4).g, 200);
  EXPECT_LT(px(20, 4).a, 40);
  // The shadow darkens pixels beyond the white rect, towards its offset.
  EXPECT_EQ(px(52, 34).r, 255);
  EXPECT_GT(px(59, 41).a, 40);
  EXPECT_EQ(px(59, 41).r, 0);
  EXPECT_TRUE(testing::matches_golden(*window, "rects"));
}

TEST(RectRendering, GradientFollowsTheRect) {
  OPEN_WINDOW(window, 40, 8);
  scene::Scene scene(1.0f);
  scene.draw_rect_without_hit_recording(Rect{{10, 0}, {30, 8}})
      .with_background(scene::LinearGradient{Color{0, 0, 0, 255}, Color{255, 255, 255, 255}, {0, 0}, {1, 0}});
  ASSERT_TRUE(window->draw(scene));
  EXPECT_LT(window->pixel(10, 4).r, 15);
  EXPECT_NEAR(window->pixel(20, 4).r, 134, 8);
  EXPECT_GT(window->pixel(29, 4).r, 240);
}

TEST(RectRendering, DashedBorderHasGaps) {
  OPEN_WINDOW(window, 40, 40);
  scene::Scene scene(1.0f);
  auto border = scene::Border::all(2, Color{255, 255, 255, 255});
  border.dash = {4, 4, scene::DashMode::exact_gap};
  scene.draw_rect_without_hit_recording(Rect{{0, 0}, {32, 32}}).with_border(border);
  ASSERT_TRUE(window->draw(scene));
  EXPECT_EQ(window->pixel(1, 0).a, 255);  // phase 1: dash
  EXPECT_EQ(window->pixel(5, 0).a, 0);    // phase 5: gap
  EXPECT_EQ(window->pixel(9, 0).a, 255);
  EXPECT_EQ(window->pixel(16, 16).a, 0);  // no background
}

// Flat rects go through a pipeline of their own; styled ones between them must stay in order, and
// a translucent flat rect must blend as a styled one of the same colour does.
TEST(RectRendering, FlatAndStyledRectsKeepTheirOrderAndBlendAlike) {
  OPEN_WINDOW(window, 48, 16);
  scene::Scene scene(1.0f);
  const Color blue{0, 0, 255, 255}, green{0, 255, 0, 128};
  scene.draw_rect_without_hit_recording(Rect{{0, 0}, {48, 16}}).with_background(Color{255, 0, 0, 255});
  scene.draw_rect_without_hit_recording(Rect{{4, 0}, {44, 16}}).with_background(blue).with_corner_radius(
      scene::CornerRadius::points(2));
  // Flat, then the same colour with a corner radius, which the full pipeline draws.
  scene.draw_rect_without_hit_recording(Rect{{8, 4}, {20, 12}}).with_background(green);
  scene.draw_rect_without_hit_recording(Rect{{28, 4}, {40, 12}}).with_background(green).with_corner_radius(
      scene::CornerRadius::points(1));
  // A flat rect after the styled ones covers them.
  scene.draw_rect_without_hit_recording(Rect{{36, 0}, {44, 16}}).with_background(Color{255, 255, 255, 255});
  ASSERT_TRUE(window->draw(scene));

  auto px = [&](int x, int y) { return window->pixel(x, y); };
  EXPECT_EQ(px(1, 8).r, 255);
  EXPECT_EQ(px(6, 8).b, 255);
  EXPECT_EQ(px(6, 8).r, 0);
  const auto flat = px(14, 8), styled = px(32, 8);
  EXPECT_NEAR(flat.g, 128, 2);
  EXPECT_NEAR(flat.b, 127, 2);
  EXPECT_EQ(flat.r, styled.r);
  EXPECT_EQ(flat.g, styled.g);
  EXPECT_EQ(flat.b, styled.b);
  EXPECT_EQ(flat.a, styled.a);
  EXPECT_EQ(px(38, 8).r, 255);
  EXPECT_EQ(px(38, 8).g, 255);
}

TEST(LayerClipping, ClipsAreScissorsAndOverlaysDrawLast) {
  OPEN_WINDOW(window, 32, 32);
  scene::Scene scene(1.0f);
  scene.draw_rect_without_hit_recording(Rect{{0, 0}, {32, 32}}).with_background(Color{255, 0, 0, 255});
  scene.start_overlay_layer(scene::ClipBounds::none);
  scene.draw_rect_without_hit_recording(Rect{{0, 0}, {4, 4}}).with_background(Color{0, 0, 255, 255});
  scene.stop_layer();
  scene.start_layer(scene::ClipBounds::bounded_by, Rect{{8, 8}, {16, 16}});
  scene.draw_rect_without_hit_recording(Rect{{0, 0}, {32, 32}}).with_background(Color{0, 255, 0, 255});
  scene.stop_layer();
  // A clip wholly outside the viewport draws nothing of its layer.
  scene.start_layer(scene::ClipBounds::bounded_by, Rect{{40, 0}, {50, 10}});
  scene.draw_rect_without_hit_recording(Rect{{0, 0}, {32, 32}}).with_background(Color{255, 255, 255, 255});
  scene.stop_layer();
  ASSERT_TRUE(window->draw(scene));
  EXPECT_EQ(window->pixel(10, 10).g, 255);
  EXPECT_EQ(window->pixel(20, 20).r, 255);
  EXPECT_EQ(window->pixel(20, 20).g, 0);
  EXPECT_EQ(window->pixel(7, 7).g, 0);
  EXPECT_EQ(window->pixel(1, 1).b, 255);  // overlay over the normal layers
  EXPECT_TRUE(testing::matches_golden(*window, "clipped_layers", 0));
}

}  // namespace
}  // namespace kivoui::rendering
