// The painted form of one line of styled output, checked as scene primitives in both text modes
// and as pixels read back off screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "paint_fixture.h"
#include "rendering/offscreen.h"
#include "rendering/raster_services.h"

namespace kivo::terminal::grid_renderer::testing {
namespace {

using kivoui::Rect;
using kivoui::scene::Scene;

// Bold red R, then an inverse I, a space, an upper half block, a powerline arrow, a space and an
// underlined U.
constexpr std::string_view printf_line = "\x1b[1;31mR\x1b[7mI\x1b[0m \u2580\ue0b0 \x1b[4mU\r\n";

const kivoui::scene::Layer& only_layer(const Scene& scene) {
  EXPECT_EQ(scene.layers().size(), 1u);
  return scene.layers().front();
}

std::optional<kivoui::Color> solid(const kivoui::scene::SceneRect& rect) {
  if (auto* color = std::get_if<kivoui::Color>(&rect.background)) return *color;
  return std::nullopt;
}

bool near(float a, float b) { return std::abs(a - b) < 0.01f; }

class PrintfLine : public ::testing::TestWithParam<bool> {};

TEST_P(PrintfLine, PaintsStyledCellsAsTheirPrimitives) {
  PaintFixture f;
  f.feed(printf_line);
  const Scene scene = f.paint(GetParam());
  const auto& layer = only_layer(scene);
  const float w = f.params.cell.width, h = f.params.cell.line_height;
  const Rgba red = f.params.palette[1];

  // The red glyphs come from the bold face; the second one is inverse, drawn in the background.
  const auto bold = f.fonts.select_font(f.hack, {kivoui::fonts::Style::Normal, kivoui::fonts::Weight::Bold});
  ASSERT_GE(layer.glyphs.size(), 2u);
  EXPECT_EQ(layer.glyphs[0].glyph_key.font_id, bold);
  EXPECT_EQ(layer.glyphs[0].color, red);
  EXPECT_TRUE(near(layer.glyphs[0].position.x, 0));
  EXPECT_TRUE(near(layer.glyphs[0].position.y, f.params.baseline));
  EXPECT_EQ(layer.glyphs[1].glyph_key.font_id, bold);
  EXPECT_TRUE(near(layer.glyphs[1].position.x, w));
  // The block element and the arrow are no font glyphs (shaped rows lay out spaces for them).
  const auto glyphs_at = [&](float x) {
    return std::count_if(layer.glyphs.begin(), layer.glyphs.end(), [&](const auto& g) { return near(g.position.x, x); });
  };
  EXPECT_EQ(glyphs_at(3 * w), GetParam() ? 1 : 0);
  EXPECT_EQ(glyphs_at(4 * w), GetParam() ? 1 : 0);
  EXPECT_EQ(glyphs_at(6 * w), 1);

  // No rect for the default background: the inverse cell, the upper half block, the underline.
  ASSERT_EQ(layer.rects.size(), 3u);
  const auto& inverse = layer.rects[0];
  EXPECT_EQ(solid(inverse), red);
  EXPECT_TRUE(near(inverse.bounds.min.x, w) && near(inverse.bounds.max.x, 2 * w));
  EXPECT_TRUE(near(inverse.bounds.min.y, 0) && near(inverse.bounds.max.y, h));

  const auto& half = layer.rects[1];
  EXPECT_EQ(solid(half), test_foreground);
  // Its edges fall on whole pixels, its half of the cell rounded.
  EXPECT_TRUE(near(half.bounds.min.x, std::round(3 * w)) && near(half.bounds.max.x, std::round(4 * w)));
  EXPECT_TRUE(near(half.bounds.min.y, 0) && near(half.bounds.max.y, std::round(std::round(h) / 2)));

  const float thickness = std::max(std::round(w), 1.0f) * 0.15f;
  const auto& underline = layer.rects[2];
  EXPECT_EQ(solid(underline), test_foreground);
  EXPECT_TRUE(near(underline.bounds.min.x, 6 * w) && near(underline.bounds.max.x, 7 * w));
  EXPECT_TRUE(near(underline.bounds.min.y, h - thickness) && near(underline.bounds.max.y, h));

  // The arrow is a tinted shape filling its cell.
  ASSERT_EQ(layer.icons.size(), 1u);
  EXPECT_EQ(layer.icons[0].color, test_foreground);
  EXPECT_TRUE(near(layer.icons[0].bounds.min.x, 4 * w) && near(layer.icons[0].bounds.max.x, 5 * w));
  EXPECT_TRUE(near(layer.icons[0].bounds.max.y, h));
}

INSTANTIATE_TEST_SUITE_P(TextModes, PrintfLine, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Shaped" : "PerCell"; });

TEST(PrintfLinePixels, ReadBackOffScreen) {
  PaintFixture f;
  const float w = f.params.cell.width, h = f.params.cell.line_height;
  auto window = kivoui::rendering::testing::OffscreenWindow::open(static_cast<std::uint32_t>(std::ceil(10 * w)),
                                                                 static_cast<std::uint32_t>(std::ceil(2 * h)));
  if (!window) GTEST_SKIP() << "no OpenGL 4.3 context on this machine";
  f.feed(printf_line);
  Scene scene(1.0f);
  // The element's own background; the grid leaves default cells to it.
  scene.draw_rect_without_hit_recording(Rect{{0, 0}, {10 * w, 2 * h}}).with_background(test_background);
  f.params.shaped_rows = true;
  PaintTarget target{scene, f.fonts, f.shapes};
  paint_whole_grid(f.grid, {0, 0}, {0, 0}, f.params, target);
  ASSERT_TRUE(window->draw(scene, kivoui::rendering::raster_services(f.fonts)));

  const auto at = [&](float x, float y) { return window->pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)); };
  const auto is = [](auto p, Rgba c) {
    return std::abs(p.r - c.r) <= 8 && std::abs(p.g - c.g) <= 8 && std::abs(p.b - c.b) <= 8;
  };
  // Red ink in the bold R's cell.
  int red_ink = 0;
  for (int y = 0; y < static_cast<int>(h); ++y)
    for (int x = 0; x < static_cast<int>(w); ++x) {
      const auto p = window->pixel(x, y);
      red_ink += p.r > 150 && p.g < 100 && p.b < 100;
    }
  EXPECT_GT(red_ink, 10);
  // Behind the inverse I: red, at its corners where the glyph does not reach.
  EXPECT_TRUE(is(at(w + 1, 1), f.params.palette[1]));
  // The upper half block: foreground on its upper half, the background on its lower half,
  // exactly at the cell's middle.
  EXPECT_TRUE(is(at(3.5f * w, 1), test_foreground));
  EXPECT_TRUE(is(at(3.5f * w, h / 2 - 1), test_foreground));
  EXPECT_TRUE(is(at(3.5f * w, h / 2 + 1), test_background));
  EXPECT_TRUE(is(at(3.5f * w, h - 1), test_background));
  // The default-background space stays the element's background.
  EXPECT_TRUE(is(at(2.5f * w, h / 2), test_background));
  // The arrow: filled at its left edge's middle, empty at its right corners.
  EXPECT_TRUE(is(at(4 * w + 1, h / 2), test_foreground));
  EXPECT_TRUE(is(at(5 * w - 1, 1), test_background));
  // One underline bar at the bottom of U's cell.
  EXPECT_TRUE(is(at(6.5f * w, h - 0.5f), test_foreground));
}

// A combining mark is drawn over its own base, not over the cell before it: the blank cell left
// of "x" with an acute accent stays clear.
TEST(PrintfLinePixels, ACombiningMarkSitsOnItsBase) {
  PaintFixture f;
  const float w = f.params.cell.width, h = f.params.cell.line_height;
  auto window = kivoui::rendering::testing::OffscreenWindow::open(static_cast<std::uint32_t>(std::ceil(4 * w)),
                                                                 static_cast<std::uint32_t>(std::ceil(h)));
  if (!window) GTEST_SKIP() << "no OpenGL 4.3 context on this machine";
  f.feed("a x\u0301");
  Scene scene(1.0f);
  scene.draw_rect_without_hit_recording(Rect{{0, 0}, {4 * w, h}}).with_background(test_background);
  f.params.shaped_rows = true;
  PaintTarget target{scene, f.fonts, f.shapes};
  paint_whole_grid(f.grid, {0, 0}, {0, 0}, f.params, target);
  ASSERT_TRUE(window->draw(scene, kivoui::rendering::raster_services(f.fonts)));
  const auto ink_in_cell = [&](int column) {
    int ink = 0;
    for (int y = 0; y < static_cast<int>(h); ++y)
      for (int x = static_cast<int>(std::ceil(column * w)); x < static_cast<int>(std::floor((column + 1) * w)); ++x) {
        const auto p = window->pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        ink += std::abs(p.r - test_background.r) + std::abs(p.g - test_background.g) + std::abs(p.b - test_background.b) > 60;
      }
    return ink;
  };
  EXPECT_EQ(ink_in_cell(1), 0);
  EXPECT_GT(ink_in_cell(2), ink_in_cell(0) / 2);
}

}  // namespace
}  // namespace kivo::terminal::grid_renderer::testing
