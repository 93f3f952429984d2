// The onboarding blocks' title chip: its background from the theme and both of its shapes.
#include <gtest/gtest.h>

#include "terminal/view/onboarding_block.h"

namespace kivo::terminal::view::onboarding_block {
namespace {

using kivo_core::ui::color::Fill;
using kivoui::Color;

TEST(OnboardingTitleChip, ASolidBackgroundKeepsItsAlphaAGradientBecomesItsOpaqueMean) {
  ChipLook look;
  look.theme.background = Fill::solid(Color{10, 20, 30, 128});
  EXPECT_EQ(chip_background(look.theme), (Color{10, 20, 30, 128}));
  look.theme.background = kivo_core::ui::color::VerticalGradient{Color{0, 0, 0, 10}, Color{100, 51, 200, 10}};
  EXPECT_EQ(chip_background(look.theme), (Color{50, 25, 100, 255}));
  for (const bool check : {false, true}) EXPECT_NE(render_icon("Install tmux", look, check), nullptr);
}

}  // namespace
}  // namespace kivo::terminal::view::onboarding_block
