// Box-drawing lines and block elements read back as pixels: they fill their cells to the edge,
// so lines run on across rows and columns and blocks meet without a seam, at cell sizes that
// are no whole number of pixels.
#include <gtest/gtest.h>

#include <cmath>

#include "paint_fixture.h"
#include "rendering/offscreen.h"
#include "rendering/raster_services.h"

namespace kivo::terminal::grid_renderer::testing {
namespace {

using kivoui::Rect;
using kivoui::scene::Scene;

TEST(BoxDrawingPixels, LinesAndBlocksJoinAcrossCells) {
  PaintFixture f(2, 8);
  const float w = f.params.cell.width, h = f.params.cell.line_height;
  ASSERT_NE(w, std::round(w));
  ASSERT_NE(h, std::round(h));
  const auto width = static_cast<std::uint32_t>(std::ceil(8 * w)), height = static_cast<std::uint32_t>(std::ceil(2 * h));
  auto window = kivoui::rendering::testing::OffscreenWindow::open(width, height);
  if (!window) GTEST_SKIP() << "no OpenGL 4.3 context on this machine";
  f.feed("\u2502\u2588\u2580\u2584\u2500\u253c\u2550\u2566\r\n\u2502\u2588\u2584\u2580\u2500\u253c\u2550\u2569");
  Scene scene(1.0f);
  scene.draw_rect_without_hit_recording(Rect{{0, 0}, {8 * w, 2 * h}}).with_background(test_background);
  f.params.shaped_rows = true;
  PaintTarget target{scene, f.fonts, f.shapes};
  paint_whole_grid(f.grid, {0, 0}, {0, 0}, f.params, target);
  ASSERT_TRUE(window->draw(scene, kivoui::rendering::raster_services(f.fonts)));

  const auto ink = [&](int x, int y) {
    const auto p = window->pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    return std::abs(p.r - test_foreground.r) <= 8 && std::abs(p.g - test_foreground.g) <= 8 &&
           std::abs(p.b - test_foreground.b) <= 8;
  };
  const int bottom = static_cast<int>(std::floor(2 * h)) - 1;
  // The pixels wholly inside a cell's span.
  const auto first_pixel = [](float edge) { return static_cast<int>(std::ceil(edge)); };
  const auto last_pixel = [](float edge) { return static_cast<int>(std::floor(edge)) - 1; };
  // The pixel column of a vertical line in `cell` (full ink at its first row), or -1.
  const auto vertical_line = [&](int cell) {
    for (int x = first_pixel(cell * w); x <= last_pixel((cell + 1) * w); ++x)
      if (ink(x, 0)) return x;
    return -1;
  };
  const auto ink_from_top_to_bottom = [&](int x) {
    for (int y = 0; y <= bottom; ++y)
      if (!ink(x, y)) return y;
    return -1;
  };

  // The vertical line, and the crossing's, have full ink on every pixel row of both rows.
  for (int cell : {0, 5}) {
    SCOPED_TRACE(cell);
    const int x = vertical_line(cell);
    ASSERT_GE(x, 0);
    EXPECT_EQ(ink_from_top_to_bottom(x), -1);
  }
  // The full blocks make one solid column, their row boundary included.
  for (int x = first_pixel(w); x <= last_pixel(2 * w); ++x) {
    EXPECT_EQ(ink_from_top_to_bottom(x), -1) << x;
  }
  // The upper half block meets the full block beside it along its whole height, and the lower
  // half block under it meets it too.
  for (int y = 0; y < static_cast<int>(std::floor(h / 2)); ++y) {
    for (int x = first_pixel(w); x <= last_pixel(3 * w); ++x) EXPECT_TRUE(ink(x, y)) << x << "," << y;
  }
  for (int y = first_pixel(1.5f * h); y <= bottom; ++y) {
    for (int x = first_pixel(w); x <= last_pixel(3 * w); ++x) EXPECT_TRUE(ink(x, y)) << x << "," << y;
  }
  // The horizontal line runs on through the crossing.
  int line_y = -1;
  for (int y = 0; y < static_cast<int>(h) && line_y < 0; ++y)
    if (ink(first_pixel(4 * w), y)) line_y = y;
  ASSERT_GE(line_y, 0);
  for (int x = first_pixel(4 * w); x <= last_pixel(6 * w); ++x) EXPECT_TRUE(ink(x, line_y)) << x;
  // The double line is two strokes; the double tees above and below each other join through
  // their shared edge, the down arms of one meeting the up arms of the other.
  int strokes = 0;
  for (int y = 1; y < static_cast<int>(h); ++y) strokes += ink(first_pixel(6 * w), y) && !ink(first_pixel(6 * w), y - 1);
  EXPECT_EQ(strokes, 2);
  int joined_columns = 0;
  for (int x = first_pixel(7 * w); x <= last_pixel(8 * w); ++x) {
    const int y = static_cast<int>(std::floor(h));
    joined_columns += ink(x, y - 1) && ink(x, y) && ink(x, y + 1);
  }
  EXPECT_EQ(joined_columns, 2 * static_cast<int>(std::max(1.0f, std::round(std::round(w) / 8))));
}

}  // namespace
}  // namespace kivo::terminal::grid_renderer::testing
