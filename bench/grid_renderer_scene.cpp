// Building the scene of a dense 240x70 screen of SGR-coloured text, shaped (a line layout per
// row, or the nominal glyphs for rows of plain ASCII) and per cell, and of the same screen on one
// uniform background. Shaped frames are built with every row new, with the rows as the window's
// layout cache kept them from the last frame (a screen that scrolls or updates a few rows), and
// with non-ASCII letters in every row. Reports the primitives per frame; target: at most 2 ms
// shaped, at most 3 background rects for the uniform screen.
#include <benchmark/benchmark.h>

#include <string>

#include "assets/bundled_files.h"
#include "fonts/cache.h"
#include "presenter/text_layout_cache.h"
#include "terminal/grid_renderer/cell_metrics.h"
#include "terminal/grid_renderer/grid_renderer.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/grid/grid_handler.h"
#include "terminal/model/grid/terminal_palette.h"

namespace {

using namespace kivo::terminal;

constexpr std::uint64_t kRows = 70, kColumns = 240;

struct Screen {
  kivoui::fonts::Cache fonts{std::make_unique<kivoui::fonts::FontBackend>()};
  model::grid::GridHandler grid{model::grid::GridSize{kRows, kColumns, 8, 16}, 0, {}, true, true, true};
  grid_renderer::RenderParams params;
  grid_renderer::ShapeBitmaps shapes;

  explicit Screen(bool uniform_background, bool accented = false) {
    const auto bytes = [](std::string_view path) {
      auto file = kivoui::assets::bundled_file(path);
      return std::make_shared<const std::vector<std::uint8_t>>(file->begin(), file->end());
    };
    const auto hack = *fonts.backend().load_family_from_bytes(
        "Hack", {bytes("bundled/fonts/hack/Hack-Regular.ttf"), bytes("bundled/fonts/hack/Hack-Bold.ttf")});
    kivo_core::ui::theme::KivoTheme theme;
    theme.foreground = {230, 230, 230, 255};
    params.palette = model::grid::TerminalPalette::from_theme(theme, {}).entries();
    params.theme = theme;
    params.font_family = hack;
    params.font_size = 13;
    const auto cell = grid_renderer::cell_metrics(fonts, hack, 13, 1.2f);
    params.cell = {cell.width, cell.line_height};
    params.baseline = cell.baseline;
    params.bounds_height = kRows * cell.line_height;

    // Words of 1 to 8 letters, each in its own 256-colour foreground, some bold or underlined;
    // accented words start with "é", which takes rows off the plain-ASCII path.
    std::string screen = uniform_background ? "\x1b[48;5;17m\x1b[2J\x1b[H" : "\x1b[H";
    unsigned seed = 1;
    for (std::uint64_t row = 0; row < kRows; ++row) {
      std::uint64_t column = 0;
      while (column + 9 < kColumns) {
        seed = seed * 1103515245 + 12345;
        const unsigned length = 1 + (seed >> 16) % 8;
        screen += "\x1b[38;5;" + std::to_string((seed >> 8) % 256) + "m";
        if ((seed >> 20) % 7 == 0) screen += "\x1b[1m";
        if ((seed >> 22) % 11 == 0) screen += "\x1b[4m";
        if (accented) screen += "\u00e9";
        for (unsigned i = accented ? 1 : 0; i < length; ++i) screen += static_cast<char>('a' + (seed >> (i % 16)) % 26);
        screen += uniform_background ? "\x1b[22;24m " : "\x1b[0m ";
        column += length + 1;
      }
      if (row + 1 < kRows) screen += "\r\n";
    }
    model::ansi::Processor processor;
    model::ansi::DiscardingReplyWriter replies;
    processor.advance(grid, screen, replies);
  }

  kivoui::scene::Scene paint(bool shaped, kivoui::presenter::TextLayoutCache* layouts = nullptr) {
    params.shaped_rows = shaped;
    kivoui::scene::Scene scene(1.0f);
    grid_renderer::PaintTarget target{scene, fonts, shapes, nullptr, layouts};
    grid_renderer::render_rows({.grid = grid, .first = 0, .end = kRows, .origin = {0, 0}}, params, target);
    if (layouts) layouts->finish_frame();
    return scene;
  }
};

void report(benchmark::State& state, const kivoui::scene::Scene& scene) {
  const auto& layer = scene.layers().front();
  state.counters["rects"] = static_cast<double>(layer.rects.size());
  state.counters["glyphs"] = static_cast<double>(layer.glyphs.size());
}

void BM_DenseScreenScene(benchmark::State& state) {
  const bool shaped = state.range(0) != 0;
  Screen screen(false);
  screen.paint(shaped);  // warms the font and shaping caches, as earlier frames would
  for (auto _ : state) benchmark::DoNotOptimize(screen.paint(shaped));
  report(state, screen.paint(shaped));
  state.SetLabel(shaped ? "shaped (target <= 2 ms)" : "per cell");
}
BENCHMARK(BM_DenseScreenScene)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_DenseScreenSceneRowsUnchanged(benchmark::State& state) {
  Screen screen(false);
  kivoui::presenter::TextLayoutCache layouts;
  screen.paint(true, &layouts);
  for (auto _ : state) benchmark::DoNotOptimize(screen.paint(true, &layouts));
  report(state, screen.paint(true, &layouts));
  state.SetLabel("shaped, rows as in the last frame (target <= 2 ms)");
}
BENCHMARK(BM_DenseScreenSceneRowsUnchanged)->Unit(benchmark::kMillisecond);

// Every row holds non-ASCII letters: laid out and shaped by HarfBuzz, every row new.
void BM_DenseAccentedScreenScene(benchmark::State& state) {
  Screen screen(false, true);
  screen.paint(true);
  for (auto _ : state) benchmark::DoNotOptimize(screen.paint(true));
  report(state, screen.paint(true));
  state.SetLabel("shaped, every row through the line layout");
}
BENCHMARK(BM_DenseAccentedScreenScene)->Unit(benchmark::kMillisecond);

void BM_UniformBackgroundScene(benchmark::State& state) {
  Screen screen(true);
  screen.paint(true);
  for (auto _ : state) benchmark::DoNotOptimize(screen.paint(true));
  // Underlines are rects too; only background runs count against the target.
  const auto scene = screen.paint(true);
  std::size_t backgrounds = 0;
  for (const auto& rect : scene.layers().front().rects) {
    backgrounds += rect.bounds.size().y >= screen.params.cell.line_height - 0.01f;
  }
  state.counters["background_rects"] = static_cast<double>(backgrounds);
  state.SetLabel("background rects target <= 3");
}
BENCHMARK(BM_UniformBackgroundScene)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
