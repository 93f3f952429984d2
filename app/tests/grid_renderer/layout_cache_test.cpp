// Shaped rows laid out through the window's layout cache draw what a fresh layout draws, frame
// after frame, as rows change text or only colour.
#include <gtest/gtest.h>

#include <string_view>
#include <tuple>
#include <vector>

#include "paint_fixture.h"

namespace kivo::terminal::grid_renderer::testing {
namespace {

using Drawn = std::vector<std::tuple<float, float, std::uint32_t, kivoui::Color>>;

Drawn glyphs_of(const kivoui::scene::Scene& scene) {
  Drawn out;
  for (const auto& layer : scene.layers())
    for (const auto& g : layer.glyphs) out.emplace_back(g.position.x, g.position.y, g.glyph_key.glyph_id, g.color);
  return out;
}

TEST(ShapedRowsThroughTheLayoutCache, DrawTheGlyphsOfAFreshLayoutAsRowsChange) {
  PaintFixture f(3, 24);
  kivoui::presenter::TextLayoutCache layouts;
  const auto frame = [&] {
    const Drawn cached = glyphs_of(f.paint(true, {0, 0}, &layouts));
    layouts.finish_frame();
    return cached;
  };
  struct Step {
    std::string_view name, bytes;
  };
  const Step steps[] = {
      {"first frame", "\x1b[1;31mfind\x1b[0m . -name \x1b[32m'*.cc'\r\nnaïve café ✓\r\n"},
      {"unchanged", ""},
      {"same text, other colour", "\x1b[H\x1b[1;34mfind"},
      {"same length, other text", "\x1b[2;1Hnaive cafe !"},
      {"a row cleared", "\x1b[1;1H\x1b[2K\x1b[3;1H"},
      {"a row starting with a byte-order mark", "\x1b[3;1H\ufeffbom"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    f.feed(step.bytes);
    const Drawn cached = frame();
    EXPECT_EQ(cached, glyphs_of(f.paint(true))) << "cache holds " << layouts.size();
    EXPECT_FALSE(cached.empty());
  }
}

}  // namespace
}  // namespace kivo::terminal::grid_renderer::testing
