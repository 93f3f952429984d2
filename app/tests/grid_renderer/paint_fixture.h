// A grid fed through the real escape-sequence processor and painted into a scene with the
// bundled Hack font, ready to be read as primitives or drawn off screen.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "fonts/font_fixture.h"
#include "scene/scene.h"
#include "terminal/grid_renderer/cell_metrics.h"
#include "terminal/grid_renderer/grid_renderer.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/grid/grid_handler.h"
#include "terminal/model/grid/terminal_palette.h"

namespace kivo::terminal::grid_renderer::testing {

// Loads the four faces as one family, so style and weight can be selected from a single id. A
// failed load is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
// value, and the id falls back to 0.
inline kivoui::fonts::FamilyId load_hack(kivoui::fonts::Cache& cache) {
  using kivoui::fonts::testing::bundled_bytes;
  auto family = cache.backend().load_family_from_bytes(
      "Hack", {bundled_bytes("bundled/fonts/hack/Hack-Regular.ttf"), bundled_bytes("bundled/fonts/hack/Hack-Bold.ttf"),
               bundled_bytes("bundled/fonts/hack/Hack-Italic.ttf"),
               bundled_bytes("bundled/fonts/hack/Hack-BoldItalic.ttf")});
  EXPECT_TRUE(family.has_value());
  return family.value_or(0);
}

inline model::grid::TerminalColors test_colors() {
  model::grid::TerminalColors colors;
  colors.normal = {Rgba{0, 0, 0, 255},     Rgba{220, 30, 30, 255}, Rgba{30, 200, 30, 255}, Rgba{200, 200, 30, 255},
                   Rgba{30, 30, 220, 255}, Rgba{200, 30, 200, 255}, Rgba{30, 200, 200, 255}, Rgba{200, 200, 200, 255}};
  // Bright colours equal the normal ones, so an expected colour holds whichever of the two sets is
  // picked.
  colors.bright = colors.normal;
  return colors;
}

// Both differ from every colour in test_colors, so a match cannot come from a palette entry.
inline constexpr Rgba test_foreground{230, 230, 230, 255};
inline constexpr Rgba test_background{20, 20, 40, 255};

struct PaintFixture {
  // Must stay declared before hack, whose initialiser loads the family into this cache; members
  // are initialised in declaration order.
  kivoui::fonts::Cache fonts{std::make_unique<kivoui::fonts::FontBackend>()};
  kivoui::fonts::FamilyId hack = load_hack(fonts);
  model::grid::GridHandler grid;
  model::ansi::Processor processor;
  model::ansi::DiscardingReplyWriter replies;
  RenderParams params;
  ShapeBitmaps shapes;

  explicit PaintFixture(std::uint64_t lines = 4, std::uint64_t columns = 20, float font_size = 16)
      : grid(model::grid::GridSize{lines, columns, 10, 20}, 100, {}, false, false, false) {
    kivo_core::ui::theme::KivoTheme theme;
    theme.foreground = test_foreground;
    theme.background = kivo_core::ui::color::Fill::solid(test_background);
    theme.accent = kivo_core::ui::color::Fill::solid(Rgba{250, 160, 0, 255});
    params.palette = model::grid::TerminalPalette::from_theme(theme, test_colors()).entries();
    params.theme = theme;
    params.font_family = hack;
    params.font_size = font_size;
    params.line_height_ratio = 1.2f;
    // Exact palette colours; the contrast rule has tests of its own.
    params.minimum_contrast = MinimumContrast::Never;
    // Width, line height and baseline come from one measurement of the same font, size and ratio
    // that the painting uses, so expected positions can be computed from params.
    const CellMetrics cell = cell_metrics(fonts, hack, font_size, params.line_height_ratio);
    params.cell = {cell.width, cell.line_height};
    params.baseline = cell.baseline;
    params.bounds_height = static_cast<float>(lines) * cell.line_height;
  }

  // Grid and processor are kept between calls, so text, cursor and styles carry on from the
  // previous feed.
  void feed(std::string_view bytes) { processor.advance(grid, bytes, replies); }

  // Builds a new scene for each call and leaves the fed content alone, so two paints of the same
  // grid can be compared. The chosen text mode stays in params afterwards. With null layouts no
  // layout cache is used.
  kivoui::scene::Scene paint(bool shaped, kivoui::Vec2 origin = {0, 0},
                             kivoui::presenter::TextLayoutCache* layouts = nullptr) {
    params.shaped_rows = shaped;
    kivoui::scene::Scene scene(1.0f);
    PaintTarget target{scene, fonts, shapes, nullptr, layouts};
    paint_whole_grid(grid, origin, origin, params, target);
    return scene;
  }
};

}  // namespace kivo::terminal::grid_renderer::testing
