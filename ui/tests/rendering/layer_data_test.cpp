/*
 * Checks the steps that turn scene layers into GPU instance data: scaling to device pixels,
 * opacity and subpixel rounding, scissor rectangles, atlas packing and glyph batching. Most tests
 * call these functions directly and compare numbers without drawing. Only the glyph batching test
 * opens a window, because it needs a device for uploads; it replaces the font code with stub
 * raster services.
 */
#include <gtest/gtest.h>

#include "rendering/glyph_cache.h"
#include "rendering/gpu/image_renderer.h"
#include "rendering/gpu/rect_renderer.h"
#include "rendering/gpu/renderer.h"
#include "rendering/offscreen.h"

namespace kivoui::rendering {
namespace {

using namespace gpu;

// At scale 2 the rect from (10, 10) to (50, 30) starts at (20, 20) and measures 80 x 40 device
// pixels. The shadow's offset of 1 becomes 2 and its last value, 2, becomes 4 and widens every
// side: origin 22 - 4, size 80 + 8 by 40 + 8.
TEST(RectLayerData, ShadowsPercentRadiiBordersAndDashes) {
  scene::Scene scene(2.0f);
  auto& rect = scene.draw_rect_without_hit_recording(Rect{{10, 10}, {50, 30}});
  rect.with_corner_radius(scene::CornerRadius::percentage(50));
  rect.with_drop_shadow(scene::DropShadow{{1, 1}, Color{0, 0, 0, 255}, 3, 2});
  scene::Border border;
  border.width = 2;
  border.top = true;
  border.fill = Color{255, 0, 0, 255};
  border.dash = {4, 4, scene::DashMode::fitted};
  rect.with_border(border);
  std::vector<RectInstance> instances;
  auto range = rect_layer_data(scene.layers()[0], 2.0f, instances);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->count, 2u);
  // One rect with a shadow yields two instances, the shadow first so that the rect is painted over
  // it.
  const RectInstance& shadow = instances[0];
  EXPECT_EQ(shadow.bounds, (float4{22 - 4, 22 - 4, 80 + 8, 40 + 8}));
  EXPECT_EQ(shadow.drop_shadow_data, (float2{6, 4}));
  const RectInstance& own = instances[1];
  EXPECT_EQ(own.corner_radius[0], 20.0f);  // 50 % of the shorter side (40 device px)
  // Only the top side is enabled, so its width of 2 becomes 4 and the other three stay 0.
  EXPECT_EQ(own.border_width, (float4{4, 0, 0, 0}));
  EXPECT_FLOAT_EQ(own.dashed_border_data[0], 8);
  std::vector<RectInstance> none;
  // An empty layer gives no range at all, rather than one with a count of 0.
  EXPECT_FALSE(rect_layer_data(scene::Layer{}, 1, none));
}

// The gap is adjusted so that a side begins and ends with a dash. For a length of 30, four dashes
// of 4 take 16 and leave 14 for three gaps. For 20, two dashes of 10 fill the side and the gap is
// 0.
TEST(RectLayerData, FittedDashGap) {
  EXPECT_NEAR(fitted_dash_gap(30, 4, 4), 14.0f / 3.0f, 1e-5);
  EXPECT_EQ(fitted_dash_gap(20, 10, 5), 0);
}

// The fraction goes to the nearest third: 0.4 gives 1 and 0.6 gives 2, while 0.9 is nearest to the
// next whole pixel and wraps to 0. The negative position here also gives 0.
TEST(GlyphPlacement, SubpixelVariants) {
  EXPECT_EQ(subpixel_variant(10.4f), 1);
  EXPECT_EQ(subpixel_variant(10.9f), 0);
  EXPECT_EQ(subpixel_variant(10.6f), 2);
  EXPECT_EQ(subpixel_variant(-3.5f), 0);
}

// Opacity falls to a whole step of 1/255: 0.5 is 127.5 steps and becomes 127. Input outside 0 to 1
// is clamped.
TEST(ImageLayerData, OpacityIsQuantised) {
  EXPECT_FLOAT_EQ(quantised_opacity(0.5f), 127.0f / 255.0f);
  EXPECT_EQ(quantised_opacity(2.0f), 1.0f);
  EXPECT_EQ(quantised_opacity(-1.0f), 0.0f);
}

TEST(LayerScissor, ClampsRoundsAndSkips) {
  // Edges are scaled, then rounded: 10.4 * 1.5 = 15.6 gives 16, and 10 * 1.5 gives 15.
  EXPECT_EQ(layer_scissor(Rect{{0, 0}, {10.4f, 10}}, 1.5f, 100, 100), (Scissor{0, 0, 16, 15}));
  // Clamping moves the near edge to 0 and keeps the far edge at 20, so the size is 20 and not the
  // original 30.
  EXPECT_EQ(layer_scissor(Rect{{-10, -10}, {20, 20}}, 1, 100, 100), (Scissor{0, 0, 20, 20}));
  // No scissor means the layer can be skipped: this clip ends left of the viewport, the next
  // starts exactly on its far edge, and the last rounds from 5 to 5.2 down to zero width.
  EXPECT_FALSE(layer_scissor(Rect{{-20, 0}, {-1, 10}}, 1, 100, 100));
  EXPECT_FALSE(layer_scissor(Rect{{100, 0}, {120, 10}}, 1, 100, 100));
  EXPECT_FALSE(layer_scissor(Rect{{5, 5}, {5.2f, 20}}, 1, 100, 100));
}

TEST(GlyphAtlas, ShelfPackingRowsAndRollover) {
  GlyphAtlas atlas;
  auto a = atlas.allocate(10, 12);
  auto b = atlas.allocate(10, 12);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->region, (std::array<std::int32_t, 4>{0, 0, 10, 12}));
  // Items in a row are one pixel apart, so the second starts at 11. Rows are spaced likewise: the
  // first is 12 high, so the next begins at 13.
  EXPECT_EQ(b->region, (std::array<std::int32_t, 4>{11, 0, 21, 12}));
  auto wide = atlas.allocate(1010, 5);  // does not fit the rest of the row
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->region[1], 13);
  // An item that could not fit even an empty texture is an error and does not open a new one. A
  // full width of 1024 is accepted below, but a full height is not.
  EXPECT_EQ(atlas.allocate(1024, 1024).error(), AtlasError::ItemTooLarge);
  EXPECT_EQ(atlas.allocate(1025, 1).error(), AtlasError::ItemTooLarge);

  GlyphAtlas fresh;
  EXPECT_TRUE(fresh.allocate(1024, 10));
  // Fill the first texture with rows of 100 px; the next glyph goes to texture 1 at (0, 0).
  GlyphAtlas full;
  // Ten rows use at least 1000 of the 1024 pixels, so an eleventh row of 100 cannot fit.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(full.allocate(1024, 100)->atlas_index, 0u);
  auto next = full.allocate(1024, 100);
  EXPECT_EQ(next->atlas_index, 1u);
  EXPECT_EQ(next->region, (std::array<std::int32_t, 4>{0, 0, 1024, 100}));
}

}  // namespace
}  // namespace kivoui::rendering

namespace kivoui::rendering {
namespace {

// Raster services that make glyph 2 huge and glyph 3 fail; every other glyph is a 4 x 4 square.
GlyphRasterServices stub_services() {
  GlyphRasterServices s;
  s.raster_bounds = [](const fonts::GlyphKey& k, float, std::uint8_t) -> std::expected<fonts::RasterBounds, fonts::FontError> {
    if (k.glyph_id == 3) return std::unexpected(fonts::FontError{"Failed to get raster image"});
    if (k.glyph_id == 2) return fonts::RasterBounds{0, -2000, 2000, 0};
    return fonts::RasterBounds{0, -4, 4, 0};
  };
  s.rasterize = [](const fonts::GlyphKey& k, float, std::uint8_t, std::uint8_t, std::uint8_t)
      -> std::expected<fonts::RasterizedGlyph, fonts::FontError> {
    // Must agree with the side length reported by raster_bounds. At 2000 pixels glyph 2 exceeds
    // the 1024 px atlas width.
    const std::int32_t side = k.glyph_id == 2 ? 2000 : 4;
    return fonts::RasterizedGlyph{std::vector<std::uint8_t>(std::size_t(side) * side * 4, 255), side, side,
                                  std::size_t(side), false};
  };
  return s;
}

TEST(GlyphLayerData, TooLargeGlyphIsSkippedAloneFailingGlyphDropsTheLayer) {
  scene::Scene scene(1.0f);
  scene.draw_glyph({0, 10}, 1, 0, 12, Color::white());
  scene.draw_glyph({8, 10}, 2, 0, 12, Color::white());
  scene.draw_glyph({16, 10}, 1, 0, 12, Color::white());
  // The cache uploads through a device; no upload happens for skipped glyphs, and the stub's
  // squares need one, so this runs only where an OpenGL context exists.
  auto window = testing::OffscreenWindow::open(4, 4);
  if (!window) GTEST_SKIP() << "no OpenGL 4.3 context on this machine";
  gpu::GlyphRendererState state{nullptr, GlyphCache(nullptr, gpu::initial_glyph_rendering_mode)};
  std::vector<gpu::GlyphInstance> instances;
  auto batches = gpu::glyph_layer_data(state, scene.layers()[0], 1, *window->resources().device, stub_services(), instances);
  ASSERT_TRUE(batches);
  // Both glyphs with id 1 remain; the oversized one between them is left out without an error.
  EXPECT_EQ(instances.size(), 2u);
  scene.draw_glyph({24, 10}, 3, 0, 12, Color::white());
  instances.clear();
  // The layer still holds the three earlier glyphs, yet the raster error of glyph 3 fails the
  // whole call instead of costing one glyph.
  EXPECT_FALSE(gpu::glyph_layer_data(state, scene.layers()[0], 1, *window->resources().device, stub_services(), instances));
}

}  // namespace
}  // namespace kivoui::rendering
