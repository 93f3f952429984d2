// The renderer's per-frame costs: building GPU instances for a large scene, glyph-cache hits, and
// one whole frame of an 80 x 50 cell grid of text drawn off screen (llvmpipe, read back).
#include <benchmark/benchmark.h>

#include "rendering_support.h"

namespace {

using namespace kivoui;
using kivo_bench::BenchFonts;
using kivo_bench::OffscreenRenderer;

// 10,000 rects and 40,000 glyphs of 95 printable characters in one layer.
scene::Scene big_scene(fonts::Cache& cache, fonts::FamilyId family) {
  scene::Scene scene(1.0f);
  const fonts::FontId font = cache.select_font(family, {});
  for (int i = 0; i < 10000; ++i) {
    // A 100 by 100 arrangement with a pitch of 8 and squares of 7, leaving a gap of 1: rect 205
    // lands at x = 40, y = 16. The last one ends at 799, just inside the 800 x 800 surface.
    const float x = float(i % 100) * 8, y = float(i / 100) * 8;
    scene.draw_rect_without_hit_recording(Rect{{x, y}, {x + 7, y + 7}})
        .with_background(Color{20, 40, 60, 255})
        .with_corner_radius(scene::CornerRadius::points(2));
  }
  for (int i = 0; i < 40000; ++i) {
    // Cycles through the 94 characters from '!' to '~', leaving out the space, which has no ink.
    // The result is dereferenced below without a test, so the font has to have a glyph for each of
    // them.
    const auto glyph = cache.glyph_for_char(font, char32_t(' ' + 1 + i % 94), false);
    // 200 glyphs to a row, 200 rows. The 4.3 step makes the fractional part of x vary, repeating
    // about every ten glyphs (0, 0.3, 0.6, 0.9, 0.2 and so on), instead of placing every glyph on
    // a whole pixel.
    scene.draw_glyph({float(i % 200) * 4.3f, float(i / 200) * 4 + 12}, glyph->second, font, 13, Color::white());
  }
  return scene;
}

// Measures only the turning of a scene into instance data; no frame is rendered. The scene is
// built once and reused, so its own construction stays out of the figure.
void BM_BuildInstancesFor10kRects40kGlyphs(benchmark::State& state) {
  auto renderer = OffscreenRenderer::open(800, 800);
  if (!renderer) return state.SkipWithError("no OpenGL 4.3 context");
  auto fonts = BenchFonts::load();
  const auto scene = big_scene(*fonts.cache, fonts.hack);
  const auto services = rendering::raster_services(*fonts.cache);
  // Warm the glyph cache: the steady state of a UI that keeps drawing the same text.
  rendering::gpu::build_frame_data(scene, *renderer->renderers, *renderer->resources->device, services);
  for (auto _ : state) {
    auto frame = rendering::gpu::build_frame_data(scene, *renderer->renderers, *renderer->resources->device, services);
    benchmark::DoNotOptimize(frame.glyphs.data());
  }
  // 50,000 is the 10,000 rects plus 40,000 glyphs of `big_scene`, and has to change together with
  // its loops.
  state.SetItemsProcessed(state.iterations() * 50000);
}
BENCHMARK(BM_BuildInstancesFor10kRects40kGlyphs)->Unit(benchmark::kMillisecond);

// Times lookups in the renderer's own glyph cache. Nothing is drawn, so the 64 x 64 surface serves
// only to obtain a device and the renderers.
void BM_GlyphCacheHits(benchmark::State& state) {
  auto renderer = OffscreenRenderer::open(64, 64);
  if (!renderer) return state.SkipWithError("no OpenGL 4.3 context");
  auto fonts = BenchFonts::load();
  const fonts::FontId font = fonts.cache->select_font(fonts.hack, {});
  const auto services = rendering::raster_services(*fonts.cache);
  auto& cache = renderer->renderers->glyph.cache;
  std::vector<fonts::GlyphKey> keys;
  for (char32_t c = '!'; c <= '~'; ++c) keys.push_back({fonts.cache->glyph_for_char(font, c, false)->second, font, 13});
  // Fills the cache with the same size, scale and remaining arguments the timed loop passes, so
  // the loop asks for entries that are already there and rasterizing stays out of the timing.
  for (const auto& k : keys) cache.get(k, 1, 0, *renderer->resources->device, services);
  std::size_t i = 0;
  for (auto _ : state) {
    // Walks the 94 keys in turn, so lookup 94 is back at key 0 and the same entry is not asked for
    // twice in a row.
    auto hit = cache.get(keys[i++ % keys.size()], 1, 0, *renderer->resources->device, services);
    benchmark::DoNotOptimize(hit);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlyphCacheHits);

void BM_FullFrame80x50CellGrid(benchmark::State& state) {
  constexpr int columns = 80, rows = 50;
  constexpr float cell_w = 8, cell_h = 16;
  auto renderer = OffscreenRenderer::open(columns * cell_w, rows * cell_h);
  if (!renderer) return state.SkipWithError("no OpenGL 4.3 context");
  auto fonts = BenchFonts::load();
  const fonts::FontId font = fonts.cache->select_font(fonts.hack, {});
  scene::Scene scene(1.0f);
  // The background's red is r * 5, which reaches 245 in row 49 and still fits its byte; beyond 52
  // rows it would wrap.
  for (int r = 0; r < rows; ++r) {
    // A background run per row and one glyph per cell, as the grid painter emits them.
    scene.draw_rect_without_hit_recording(Rect{{0, r * cell_h}, {columns * cell_w, (r + 1) * cell_h}})
        .with_background(Color{std::uint8_t(r * 5), 20, 30, 255});
    for (int c = 0; c < columns; ++c) {
      // The character index runs on across rows, so row 1 starts at 80, which is 'q', and rows
      // differ from each other.
      const auto glyph = fonts.cache->glyph_for_char(font, char32_t('!' + (r * columns + c) % 94), false);
      // Text sits 12 below the top of its 16-high cell: row 2 starts at 32, so its glyphs are
      // placed at y = 44.
      scene.draw_glyph({c * cell_w, r * cell_h + 12}, glyph->second, font, 13, Color{230, 230, 230, 255});
    }
  }
  const auto services = rendering::raster_services(*fonts.cache);
  auto draw = [&] {
    return rendering::gpu::render(*renderer->renderers, scene, *renderer->resources, services, columns * cell_w,
                                  rows * cell_h);
  };
  // `render` returns something that tests true on failure. This first draw both checks that a
  // frame works and fills the glyph cache, so the timed frames start warm.
  if (draw()) return state.SkipWithError("frame failed");
  for (auto _ : state) benchmark::DoNotOptimize(draw());
  state.SetItemsProcessed(state.iterations() * columns * rows);
}
BENCHMARK(BM_FullFrame80x50CellGrid)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
