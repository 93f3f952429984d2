/*
 * Checks that an appearance hands its theme and line height to the style source it exposes, and
 * that the prompt hint takes its sizes, colours and font from that appearance. Both tests build
 * their theme with one helper, which fixes a black background and the darker details so that the
 * expected alphas can be worked out by hand.
 */
#include <gtest/gtest.h>

#include "ui/appearance/appearance.h"
#include "ui/appearance/prompt_hint_style.h"

namespace kivo_core::ui::appearance {
namespace {

using color::Color;

theme::KivoTheme theme_with_foreground(Color foreground) {
  theme::KivoTheme theme;
  theme.foreground = foreground;
  theme.background = color::Fill::solid(Color::black());
  theme.details = {theme::Darker{}};
  return theme;
}

TEST(Appearance, ChangesRebuildTheStyleSource) {
  Appearance appearance(theme_with_foreground(Color::white()), {.ui_font_family = 3, .font_family = 4, .font_size = 15},
                        1.4f);
  EXPECT_EQ(appearance.ui_builder().line_height_ratio, 1.4f);
  EXPECT_EQ(appearance.ui_builder().ui_font_family, 3u);

  // The event carries the old ratio as well as the new one, and the builder read afterwards must
  // already hold the new one.
  auto event = appearance.set_line_height_ratio(1.6f);
  EXPECT_EQ(event.old_ratio, 1.4f);
  EXPECT_EQ(event.new_ratio, 1.6f);
  EXPECT_EQ(appearance.ui_builder().line_height_ratio, 1.6f);

  appearance.set_theme(theme_with_foreground({200, 10, 10, 255}));
  EXPECT_EQ(appearance.ui_builder().theme.foreground, (Color{200, 10, 10, 255}));
}

TEST(PromptHint, KeyCapSizedToThePromptLine) {
  Appearance appearance(theme_with_foreground(Color::white()), {.ui_font_family = 3, .font_family = 4, .font_size = 15},
                        1.2f);
  // Font size 15 times ratio 1.2 gives 18, which the key cap then uses for both sides. The
  // comparison is approximate because 1.2 has no exact float.
  EXPECT_FLOAT_EQ(prompt_line_height(appearance), 18.0f);
  auto style = prompt_hint_style(appearance);
  EXPECT_FLOAT_EQ(*style.key_cap.width, 18.0f);
  EXPECT_FLOAT_EQ(*style.key_cap.height, 18.0f);
  EXPECT_EQ(style.key_cap.font_size, 11.0f);
  EXPECT_EQ(style.key_cap.corner_radius, style::all_corners(style::CornerRadius::points(2)));
  EXPECT_EQ(style.key_cap.margin, (style::Lengths{0, 0, 3, 0}));  // kept from the key-cap style
  // 90 % of 255 is 229.5, cut to 229; the 102 below is 40 %.
  EXPECT_EQ(style.key_cap.font_color, Color::white().with_alpha(229));
  EXPECT_EQ(style.text_color, Color::white().with_alpha(102));
  // The two font families differ (3 and 4) so that a mix-up between them would show here.
  EXPECT_EQ(style.text_font_family, 4u);
}

}  // namespace
}  // namespace kivo_core::ui::appearance
