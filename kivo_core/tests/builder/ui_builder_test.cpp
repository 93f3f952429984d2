/*
 * Pins the styles that the builder functions derive from a theme for buttons, key caps,
 * containers, toggles, switches and icon buttons. Each test starts from its own `dark_builder`,
 * white on black with a blue accent, and changes that local copy where a case needs it, so the
 * order of tests does not matter. Expected greys are computed with the same blend function the
 * colours use, so they follow its rounding instead of repeating it.
 */
#include <gtest/gtest.h>

#include "ui/builder/ui_builder.h"
#include "ui/theme/theme_colors.h"

namespace kivo_core::ui::builder {
namespace {

using color::Color;
using style::PaintFill;

constexpr Color white = Color::white();
constexpr Color black = Color::black();

UiBuilder dark_builder(theme::Details details = {theme::Darker{}}) {
  UiBuilder b;
  b.theme.foreground = white;
  b.theme.background = Fill::solid(black);
  b.theme.accent = Fill::solid({0, 90, 200, 255});
  b.theme.details = details;
  b.ui_font_family = 7;
  return b;
}

PaintFill solid(Color c) { return {PaintFill::Solid{c}}; }

// White over black at a whole percentage p: the grey of Color::blend.
Color grey_at(int percent) {
  // The channel conversion truncates and the blend rounds its weight up to a whole percentage, so
  // the two cancel out: 30 % gives 76.5, cut to alpha 76, which is 29.8 % and counts as 30 %
  // again.
  return Color::blend(black, white.with_alpha(color::to_channel(static_cast<float>(percent) / 100.0f * 255.0f)));
}

TEST(ButtonStyles, BasicOnFixedDetails) {
  auto b = dark_builder();
  auto rest = button_default_style(b, ButtonVariant::Basic);
  EXPECT_EQ(rest.background, solid(grey_at(30)));
  EXPECT_EQ(rest.border_color, rest.background);
  EXPECT_EQ(rest.font_family, 7u);
  // `Lengths` is ordered top, bottom, left, right, so this is 5 above and below and 15 at the
  // sides.
  EXPECT_EQ(rest.padding, (style::Lengths{5, 5, 15, 15}));
  EXPECT_EQ(rest.corner_radius, style::all_corners(style::CornerRadius::points(4)));

  auto hover = button_hover_style(b, ButtonVariant::Basic);
  // The hover percentage is added to the resting one: 30 + 10 = 40.
  EXPECT_EQ(hover.background, solid(grey_at(40)));
  // The border is white at 20 % (alpha 51) laid over the hovered fill, not over the theme
  // background, so it stands out from the button.
  EXPECT_EQ(hover.border_color, solid(Color::blend(grey_at(40), white.with_alpha(51))));

  auto pressed = button_pressed_style(b, ButtonVariant::Basic);
  EXPECT_EQ(pressed.background, solid(black));  // black at alpha 51 over black
  EXPECT_EQ(pressed.border_color, solid(black));
  // Text stays readable: white on dark grey.
  EXPECT_EQ(rest.font_color, white.with_alpha(229));

  // Darkening cannot show on black, so the background becomes a mid grey. The expected value also
  // shows that the pressed fill is black over the theme background, without the resting foreground
  // layer.
  b.theme.background = Fill::solid({100, 100, 100, 255});
  auto darkened = button_pressed_style(b, ButtonVariant::Basic);
  Color pressed_grey = Color::blend({100, 100, 100, 255}, black.with_alpha(51));
  EXPECT_EQ(darkened.background, solid(pressed_grey));
  // The border darkens the pressed fill once more, with black at 30 % (76.5, cut to 76).
  EXPECT_EQ(darkened.border_color, solid(Color::blend(pressed_grey, black.with_alpha(76))));
}

TEST(ButtonStyles, CustomDetailsPercentages) {
  theme::CustomDetails custom;
  custom.foreground_button_opacity = 50;
  custom.button_hover_opacity = 5;
  auto b = dark_builder({custom});
  EXPECT_EQ(button_default_style(b, ButtonVariant::Basic).background, solid(grey_at(50)));
  // The sum uses both custom values: 50 at rest plus 5 for hover. Fields not set above keep the
  // defaults of `CustomDetails`.
  EXPECT_EQ(button_hover_style(b, ButtonVariant::Basic).background, solid(grey_at(55)));
}

TEST(ButtonStyles, AccentKeepsGradientAndFixedColoursAreNotComposited) {
  auto b = dark_builder();
  EXPECT_EQ(button_default_style(b, ButtonVariant::Accent).background, solid({0, 90, 200, 255}));
  b.theme.accent = color::HorizontalGradient{{0, 0, 255, 255}, {255, 0, 0, 255}};
  auto accent = button_default_style(b, ButtonVariant::Accent);
  // A horizontal gradient becomes a linear one from unit point (0, 0) to (1, 0), left colour
  // first.
  EXPECT_EQ(accent.background,
            (PaintFill{PaintFill::LinearGradient{{0, 0, 255, 255}, {255, 0, 0, 255}, {0, 0}, {1, 0}}}));
  // Hover lowers the alpha to 80 % (204 of 255) and leaves the fill translucent. A blend with the
  // background would have given alpha 255.
  EXPECT_EQ(button_hover_style(b, ButtonVariant::Warn).background, solid({194, 128, 0, 204}));
  EXPECT_EQ(button_hover_style(b, ButtonVariant::Error).background, solid({188, 54, 42, 204}));
  EXPECT_EQ(button_default_style(b, ButtonVariant::Error).background, solid({188, 54, 42, 255}));
}

TEST(ButtonStyles, DisabledStates) {
  auto b = dark_builder();
  auto text_only = button_styles(b, ButtonVariant::TextOnly);
  // A fatal check, because the lines below dereference the optional.
  ASSERT_TRUE(text_only.disabled.has_value());
  // The disabled text-only button sets a font colour but leaves these fields unset, so merging it
  // over another style does not touch them.
  EXPECT_FALSE(text_only.disabled->background.has_value());
  EXPECT_FALSE(text_only.disabled->border_color.has_value());
  EXPECT_FALSE(text_only.disabled->padding.has_value());
  EXPECT_TRUE(text_only.disabled->font_color.has_value());

  auto overlay = solid(theme::foreground_overlay_15(b.theme));
  // A secondary button has no background at rest, yet its disabled state gets one, with a border
  // of the same colour.
  auto secondary = button_styles(b, ButtonVariant::Secondary);
  EXPECT_EQ(secondary.disabled->background, overlay);
  EXPECT_EQ(secondary.disabled->border_color, overlay);
  EXPECT_FALSE(secondary.default_style.background.has_value());

  style::UiComponentStyles wide;
  wide.width = 200;
  // By default the overrides reach the hovered and disabled states too; with merging off, the
  // hovered state keeps its width unset.
  auto merged = button_styles(b, ButtonVariant::Basic, wide);
  EXPECT_EQ(merged.hovered.width, 200.0f);
  EXPECT_EQ(merged.disabled->width, 200.0f);
  EXPECT_FALSE(button_styles(b, ButtonVariant::Basic, wide, /*merge=*/false).hovered.width.has_value());
}

TEST(ComponentStyles, FixedLooks) {
  auto b = dark_builder();
  auto key_cap = keyboard_shortcut_style(b);
  EXPECT_EQ(key_cap.font_size, 14.0f);
  EXPECT_EQ(key_cap.height, 24.0f);
  // 5 % of 255 is 12.75, cut to 12. The fill stays translucent white instead of being blended with
  // the background.
  EXPECT_EQ(key_cap.background, solid(white.with_alpha(12)));
  EXPECT_FALSE(key_cap.border_width.has_value());
  EXPECT_EQ(key_cap.font_color, white.with_alpha(102));  // hint text: 40 %

  auto container = outlined_container_style(b);
  EXPECT_EQ(container.border_color, solid(white.with_alpha(51)));
  EXPECT_FALSE(container.font_size.has_value());

  // One fill is passed, and it arrives unchanged as the second style's background; the third shows
  // the 10 % foreground overlay.
  auto toggles = toggle_menu_styles(b, 16, std::nullopt, Fill::solid({1, 2, 3, 255}), std::nullopt);
  EXPECT_EQ(toggles.first.font_size, 16.0f);
  EXPECT_EQ(toggles.second.font_size, 12.0f);
  EXPECT_EQ(toggles.second.background, solid({1, 2, 3, 255}));
  EXPECT_EQ(toggles.third.background, solid(theme::foreground_overlay_10(b.theme)));

  auto switches = switch_styles(b, {9, 9, 9, 255});
  // In `Lengths` order this leaves the left margin at 0 and the other three at 5.
  EXPECT_EQ(switches.first.margin, (style::Lengths{5, 5, 0, 5}));
  EXPECT_EQ(switches.first.background, solid({9, 9, 9, 255}));
  EXPECT_EQ(switches.second.border_color, solid(white));

  auto icon = icon_button_styles(b, 24, 4, /*round=*/true, /*accent=*/true, std::nullopt);
  // A radius of half the shorter side turns a square button into a circle at whatever size it is
  // drawn.
  EXPECT_EQ(icon.states.default_style.corner_radius, style::all_corners(style::CornerRadius::percent(50)));
  EXPECT_EQ(icon.states.pressed.border_color, solid({0, 90, 200, 255}));
  EXPECT_EQ(icon.icon_color, white);
}

}  // namespace
}  // namespace kivo_core::ui::builder
