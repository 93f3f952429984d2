/*
 * Checks that a terminal palette built from theme colors, a foreground and a background fill gives
 * the expected color for an index, a named color or a direct RGB value.
 */
#include <gtest/gtest.h>

#include "grid_fixture.h"
#include "terminal/model/grid/terminal_palette.h"

namespace kivo::terminal::model::grid::testing {
namespace {

namespace color = kivo_core::ui::color;

TerminalColors sample_colors() {
  TerminalColors colors;
  for (std::uint8_t i = 0; i < 8; ++i) {
    // The odd alpha of 7 shows whether the palette makes these entries opaque: index 0 is expected
    // with alpha 255.
    colors.normal[i] = Rgba{static_cast<std::uint8_t>(10 * i), 1, 2, 7};
    colors.bright[i] = Rgba{static_cast<std::uint8_t>(100 + i), 3, 4, 255};
  }
  colors.normal[1] = Rgba{200, 100, 50, 255};
  return colors;
}

TEST(TerminalPalette, EntriesByTheTable) {
  const TerminalPalette p(sample_colors(), Rgba{255, 128, 100, 200}, color::Fill::solid(Rgba{1, 2, 3, 40}));
  // Index 21 is pure blue, and greys climb from 8 at 232 by 10 a step to 8 + 23 * 10 = 238 at 255.
  // Dim entries are scaled by about 0.66, so 200 becomes 132, and dim foreground keeps its alpha
  // of 200.
  const struct {
    std::size_t index;
    Rgba expected;
  } cases[] = {
      {0, {0, 1, 2, 255}},        {1, {200, 100, 50, 255}}, {9, {101, 3, 4, 255}},
      {16, {0, 0, 0, 255}},       {21, {0, 0, 255, 255}},   {231, {255, 255, 255, 255}},
      {232, {8, 8, 8, 255}},      {255, {238, 238, 238, 255}},
      {256, {255, 128, 100, 200}}, {257, {1, 2, 3, 40}},   {258, {0, 0, 0, 255}},
      {260, {132, 66, 33, 255}},  // dim red
      {267, {255, 128, 100, 200}}, {268, {168, 84, 66, 200}},
  };
  for (const auto& c : cases) EXPECT_EQ(p[c.index], c.expected) << c.index;

  EXPECT_EQ(p.resolve(Color::named(NamedColor::DimForeground)), p[268]);
  EXPECT_EQ(p.resolve(Color::named(NamedColor::BrightRed)), p[9]);
  EXPECT_EQ(p.resolve(Color::indexed(21)), p[21]);
  EXPECT_EQ(p.resolve(Color::rgb(9, 8, 7)), (Rgba{9, 8, 7, 255}));

  const TerminalPalette gradient(sample_colors(), Rgba::white(),
                                 color::VerticalGradient{Rgba{0, 0, 0, 255}, Rgba{255, 255, 255, 255}});
  // A gradient background is reduced to its midpoint: 127.5 between 0 and 255, cut to 127.
  EXPECT_EQ(gradient[257], (Rgba{127, 127, 127, 255}));
}

}  // namespace
}  // namespace kivo::terminal::model::grid::testing
