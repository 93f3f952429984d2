// Shaped rows laid out through the window's layout cache draw what a fresh layout draws, frame
// after frame, as rows change text or only colour; rows of plain ASCII drawn straight from the
// font's nominal glyphs draw what the line layout draws.
#include <gtest/gtest.h>

#include <string_view>
#include <tuple>
#include <vector>

#include "paint_fixture.h"

namespace kivo::terminal::grid_renderer::testing {
namespace {

using Drawn = std::vector<std::tuple<float, float, std::uint32_t, kivoui::Color>>;

// Flattens the layers in order, so two scenes compare with one ==. Positions are compared exactly,
// with no tolerance; font id and size are left out.
Drawn glyphs_of(const kivoui::scene::Scene& scene) {
  Drawn out;
  for (const auto& layer : scene.layers())
    for (const auto& g : layer.glyphs) out.emplace_back(g.position.x, g.position.y, g.glyph_key.glyph_id, g.color);
  return out;
}

TEST(ShapedRowsThroughTheLayoutCache, DrawTheGlyphsOfAFreshLayoutAsRowsChange) {
  PaintFixture f(3, 24);
  // Lives across all the steps, so a later frame can meet layouts stored by an earlier one.
  kivoui::presenter::TextLayoutCache layouts;
  const auto frame = [&] {
    const Drawn cached = glyphs_of(f.paint(true, {0, 0}, &layouts));
    // Marks the end of the frame once per cached paint; the glyphs have already been copied out by
    // then.
    layouts.finish_frame();
    return cached;
  };
  struct Step {
    std::string_view name, bytes;
  };
  // The steps build on one another, because the grid keeps its content: empty bytes repaint the
  // same rows, and the fourth step writes twelve characters over twelve.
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
    // This second paint gets no cache, so it is the fresh layout to compare with.
    EXPECT_EQ(cached, glyphs_of(f.paint(true))) << "cache holds " << layouts.size();
    // Two empty lists would also be equal, so an empty frame must fail on its own.
    EXPECT_FALSE(cached.empty());
  }
}

// Paints one unchanged grid twice, with the plain ASCII path on and then off, and also compares
// font id and size, so a glyph taken from the wrong face shows up.
TEST(ShapedRowsOfPlainAscii, DrawWhatTheLineLayoutDraws) {
  using Full = std::vector<std::tuple<float, float, std::uint32_t, kivoui::fonts::FontId, float, kivoui::Color>>;
  const auto all_of = [](const kivoui::scene::Scene& scene) {
    Full out;
    for (const auto& layer : scene.layers())
      for (const auto& g : layer.glyphs)
        out.emplace_back(g.position.x, g.position.y, g.glyph_key.glyph_id, g.glyph_key.font_id, g.glyph_key.font_size,
                         g.color);
    return out;
  };
  PaintFixture f(8, 40);
  f.feed("\x1b[1;31mls\x1b[0m -la \x1b[3m--color\x1b[1m=auto\x1b[0m ~/src \x1b[7m|\x1b[0m grep 'x'\r\n");
  f.feed("\x1b[38;5;202m{}[]()<>!?@#$%^&*_+-=\\/\"`\x1b[4m;:,.\x1b[0m\r\n");
  f.feed("tab\tstop   gaps  \x1b[10Gjump\x1b[48;5;17m  bg  \x1b[0m\r\n");
  f.feed("caf\u00e9 and \u2500\u2500 lines \u4e2d wide\r\n");
  f.feed("   leading spaces\x1b[2;4H\x1b[K\r\n\r\n");
  f.feed("\x1b[1;3;38;2;10;200;90m0123456789\x1b[22m abcdefghijklmnopqrstuvwxyz\x1b[0m");
  auto& backend = f.fonts.backend();
  // Each of the four faces must offer its nominal glyphs; otherwise the first paint could fall
  // back to the line layout and be compared with itself.
  for (const auto style : {kivoui::fonts::Style::Normal, kivoui::fonts::Style::Italic})
    for (const auto weight : {kivoui::fonts::Weight::Normal, kivoui::fonts::Weight::Bold})
      ASSERT_NE(backend.plain_ascii_glyphs(backend.select_font(f.hack, style, weight)), nullptr);
  const Full straight = all_of(f.paint(true));
  backend.set_plain_ascii_shaping(false);
  const Full laid_out = all_of(f.paint(true));
  // Switched back on before the checks, so a failing one cannot leave the backend changed.
  backend.set_plain_ascii_shaping(true);
  EXPECT_GT(straight.size(), 80u);
  EXPECT_EQ(straight, laid_out);
}

}  // namespace
}  // namespace kivo::terminal::grid_renderer::testing
