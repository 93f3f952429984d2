/*
 * Lays out text with real fonts, paints it through the glyph renderer and checks the ink, the
 * choice of faces and the life of cached glyphs and atlases. Tests take a line from layout(), add
 * its glyphs to a scene with paint_line() and draw it with raster services made from the same font
 * cache, so the font ids in the scene resolve to the faces used for layout. The fixture supplies a
 * new window, and thus a new glyph cache, for each test.
 */
#include <gtest/gtest.h>

#include "fonts/font_fixture.h"
#include "rendering/offscreen.h"
#include "rendering/raster_services.h"

namespace kivoui::rendering {
namespace {

using testing::OffscreenWindow;

// Paints a laid-out line the way the text element does: one scene glyph per line glyph.
void paint_line(scene::Scene& scene, const text_layout::Line& line, Vec2 origin, Color color) {
  // The font comes from the run and not from the line, so a glyph from a fallback face is
  // rasterised with that face.
  for (const auto& run : line.runs)
    for (const auto& glyph : run.glyphs)
      scene.draw_glyph(origin + glyph.position_along_baseline, glyph.id, run.font_id, line.font_size, color);
}

// Pixels with any ink inside [x0, x1) x [y0, y1).
int ink(const OffscreenWindow& w, int x0, int y0, int x1, int y1) {
  // Only alpha above 64 counts, so faint antialiased edges are ignored.
  int count = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) count += w.pixel(x, y).a > 64;
  return count;
}

// Test bodies use the window without a null check, because a skip in SetUp keeps the body from
// running.
class TextRendering : public ::testing::Test {
 protected:
  void SetUp() override {
    window = OffscreenWindow::open(120, 40);
    if (!window) GTEST_SKIP() << "no OpenGL 4.3 context on this machine";
    fonts = fonts::testing::Fonts::load();
  }

  text_layout::Line layout(std::string_view text, fonts::FamilyId family, float size = 16) {
    const auto run = fonts.run(family, 0, text.size());
    return fonts.cache->backend().layout_line(text, {size, 1.2f, 0.8f}, std::span(&run, 1), 1000, 0);
  }

  std::unique_ptr<OffscreenWindow> window;
  fonts::testing::Fonts fonts;
};

TEST_F(TextRendering, DejaVuAndBundledHack) {
  scene::Scene scene(1.0f);
  // The baselines at 16 and 36 are 20 pixels apart, so each face gets its own half of the window
  // at the same relative place.
  paint_line(scene, layout("Kivo", fonts.dejavu), {4, 16}, Color::white());
  paint_line(scene, layout("Kivo", fonts.hack), {4, 36}, Color{255, 200, 0, 255});
  ASSERT_TRUE(window->draw(scene, raster_services(*fonts.cache)));
  EXPECT_GT(ink(*window, 0, 0, 60, 20), 40);
  EXPECT_GT(ink(*window, 0, 20, 60, 40), 40);
  // Both words end well before x = 70, so ink further right would mean stray or misplaced glyphs.
  EXPECT_EQ(ink(*window, 70, 0, 120, 40), 0);
  // The two faces draw the same word differently.
  int differing = 0;
  // Compares each pixel with the one 20 rows lower. If both lines used the same face, the count
  // would be close to 0.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) differing += (window->pixel(x, y).a > 64) != (window->pixel(x, y + 20).a > 64);
  EXPECT_GT(differing, 20);
  EXPECT_TRUE(testing::matches_golden(*window, "text_dejavu_hack", 24));
}

TEST_F(TextRendering, GlyphMissingFromHackComesFromFallbackFace) {
  const auto line = layout("a\u2603b", fonts.hack, 24);
  EXPECT_TRUE(line.chars_with_missing_glyphs.empty());
  ASSERT_EQ(line.runs.size(), 3u);  // Hack, the fallback face, Hack again
  const fonts::FontId hack_font = fonts.cache->select_font(fonts.hack, {});
  EXPECT_EQ(line.runs[0].font_id, hack_font);
  EXPECT_NE(line.runs[1].font_id, hack_font);
  EXPECT_EQ(line.runs[2].font_id, hack_font);
  // Glyph 0 is the font's missing-glyph box, so another id shows that the fallback face really has
  // the character.
  EXPECT_NE(line.runs[1].glyphs[0].id, 0u);

  scene::Scene scene(1.0f);
  paint_line(scene, line, {4, 30}, Color::white());
  ASSERT_TRUE(window->draw(scene, raster_services(*fonts.cache)));
  // Glyph positions are relative to the line's origin, which is painted at x = 4.
  const float snowman_x = 4 + line.runs[1].glyphs[0].position_along_baseline.x;
  EXPECT_GT(ink(*window, int(snowman_x), 0, int(snowman_x) + 20, 40), 30);
  EXPECT_TRUE(testing::matches_golden(*window, "text_fallback", 24));
}

TEST_F(TextRendering, GlyphsAreCachedAcrossFramesAndResetOnModeChange) {
  scene::Scene scene(1.0f);
  paint_line(scene, layout("aaa", fonts.dejavu), {4, 16}, Color::white());
  const auto services = raster_services(*fonts.cache);
  ASSERT_TRUE(window->draw(scene, services));
  const std::size_t cached = window->renderers().glyph.cache.size();
  // The exact number is left open, since equal letters at different subpixel positions may need
  // separate entries.
  EXPECT_GE(cached, 1u);
  ASSERT_TRUE(window->draw(scene, services));
  // An unchanged count shows that the second frame reused the entries and added none.
  EXPECT_EQ(window->renderers().glyph.cache.size(), cached);
  // This scene has another rendering mode and no glyphs, so nothing refills the cache after the
  // reset and both it and the atlas list stay empty.
  scene::Scene other_mode(1.0f, {1, 0, 0});
  ASSERT_TRUE(window->draw(other_mode, services));
  EXPECT_EQ(window->renderers().glyph.cache.size(), 0u);
  EXPECT_TRUE(window->renderers().glyph.cache.atlas_textures().empty());
}

// The atlas made ahead of the first frame, which holds no glyph yet, outlives the mode the first
// scene sets; once it holds glyphs, a new mode replaces it.
TEST_F(TextRendering, AnAtlasWithoutGlyphsIsKeptAcrossAModeChange) {
  auto& cache = window->renderers().glyph.cache;
  // Asking for atlas 0 creates it before any glyph exists; its texture is kept to recognise the
  // atlas later.
  const auto ahead = cache.atlas(0, *window->resources().device).texture;
  scene::Scene scene(1.0f);
  paint_line(scene, layout("aaa", fonts.dejavu), {4, 16}, Color::white());
  const auto services = raster_services(*fonts.cache);
  ASSERT_TRUE(window->draw(scene, services));
  ASSERT_EQ(cache.atlas_textures().size(), 1u);
  EXPECT_EQ(cache.atlas_textures()[0].bind_group.texture, ahead);
  // Shows that the glyphs were really drawn with the kept atlas in place.
  EXPECT_GT(ink(*window, 0, 0, 40, 20), 10);
  scene::Scene other_mode(1.0f, {1, 0, 0});
  paint_line(other_mode, layout("aaa", fonts.dejavu), {4, 16}, Color::white());
  ASSERT_TRUE(window->draw(other_mode, services));
  // Still one atlas, not two: the old one was dropped, and the glyphs of this scene made a new
  // one.
  ASSERT_EQ(cache.atlas_textures().size(), 1u);
  EXPECT_NE(cache.atlas_textures()[0].bind_group.texture, ahead);
}

}  // namespace
}  // namespace kivoui::rendering
