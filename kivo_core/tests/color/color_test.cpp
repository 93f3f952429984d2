/*
 * Pins the colour arithmetic with worked values, from single channels and blends through gradient
 * fills and their JSON forms to theme overlays and contrast. Two rules explain most of the
 * integers: a blend weight is rounded up to a whole percentage, and a channel is truncated. The
 * later groups rest on the earlier ones, since overlays are blends of fills and hint text is a
 * contrast pick with its alpha scaled, so a rounding change shows up in several places. The tests
 * share constants and a theme helper but no changing state.
 */
#include <cmath>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ui/color/contrast.h"
#include "ui/color/fill.h"
#include "ui/theme/theme_colors.h"

namespace kivo_core::ui::color {
namespace {

using theme::KivoTheme;

constexpr Color black = Color::black();
constexpr Color white = Color::white();

TEST(ColorBlend, TableOfCases) {
  // In the first row 128 of 255 is 50.2 %, which counts as 51 %, and 255 * 0.51 = 130.05 gives
  // 130. In the second the same weight gives 10 * 0.49 + 200 * 0.51 = 106.9, cut to 106, while the
  // alpha is (100 + 128) / 2 = 114.
  struct Case {
    Color base, overlay, expected;
  } cases[] = {
      {black, white.with_alpha(128), {130, 130, 130, 255}},          // weight rounds up to 0.51
      {{10, 20, 30, 100}, {200, 100, 50, 128}, {106, 60, 40, 114}},  // translucent base: mean alpha
      {{1, 2, 3, 0}, {9, 8, 7, 40}, {9, 8, 7, 40}},                  // transparent base: overlay as is
      {{1, 2, 3, 90}, {9, 8, 7, 0}, {1, 2, 3, 90}},                  // transparent overlay: base
      {{1, 2, 3, 90}, {9, 8, 7, 255}, {9, 8, 7, 255}},               // opaque overlay wins
      {black, white.with_alpha(25), {25, 25, 25, 255}},              // 9.8 % counts as 10 %
      {{0, 0, 0, 255}, {255, 255, 255, 1}, {2, 2, 2, 255}},          // 0.4 % counts as 1 %
  };
  for (const auto& c : cases) {
    // The two alphas in the message tell which row failed.
    EXPECT_EQ(Color::blend(c.base, c.overlay), c.expected)
        << int(c.base.a) << " / " << int(c.overlay.a);
  }
}

TEST(ColorBlend, WeightTableMatchesTheFloatFormula) {
  for (int alpha = 0; alpha < 256; ++alpha) {
    // Compared exactly, so the weights must equal this formula to the last bit for all 256 alphas;
    // a close approximation is not enough.
    float expected = std::ceil(static_cast<float>(alpha) / 255.0f * 100.0f) / 100.0f;
    EXPECT_EQ(overlay_weight(static_cast<std::uint8_t>(alpha)), expected) << alpha;
  }
}

TEST(ColorChannel, ClampsThenTruncates) {
  EXPECT_EQ(to_channel(-3.0f), 0);
  // Comparisons with NaN are false and converting it to an integer is undefined, so it needs a
  // defined result of its own.
  EXPECT_EQ(to_channel(std::nanf("")), 0);
  EXPECT_EQ(to_channel(300.0f), 255);
  EXPECT_EQ(to_channel(12.99f), 12);
  // The alpha sits in the top byte: with the other three at zero this is opaque black.
  EXPECT_EQ(Color::from_u32(0xFF000000u), black);
  EXPECT_EQ(white.to_u32(), 0xFFFFFFFFu);
}

TEST(Fill, ToColorAndScaleAlpha) {
  // The mean of 0 and 255 is 127.5, cut to 127.
  EXPECT_EQ(Fill(VerticalGradient{black, white}).to_color(), (Color{127, 127, 127, 255}));
  EXPECT_EQ(Fill::solid({1, 2, 3, 4}).to_color(), (Color{1, 2, 3, 4}));
  // Both ends are scaled, 200 to 100 and 10 to 5, and the colour channels stay as they are.
  EXPECT_EQ(Fill(HorizontalGradient{{9, 9, 9, 200}, {0, 0, 0, 10}}).scale_alpha(0.5f),
            Fill(HorizontalGradient{{9, 9, 9, 100}, {0, 0, 0, 5}}));
}

TEST(Fill, BlendByVariants) {
  Color half_white = white.with_alpha(128);
  // Half-transparent white on black, as in the first row of the blend table.
  Color grey{130, 130, 130, 255};
  // Solid base under a gradient overlay keeps the overlay's direction.
  EXPECT_EQ(Fill::blend(Fill::solid(black), HorizontalGradient{half_white, white}),
            Fill(HorizontalGradient{grey, white}));
  // Gradient base under a solid overlay keeps the base's direction.
  EXPECT_EQ(Fill::blend(VerticalGradient{black, black}, Fill::solid(half_white)),
            Fill(VerticalGradient{grey, grey}));
  // Same direction: colour by colour.
  EXPECT_EQ(Fill::blend(VerticalGradient{black, white}, VerticalGradient{half_white, black}),
            Fill(VerticalGradient{grey, black}));
  // Different directions: the base is reduced to its opaque mean first.
  auto crossed = Fill::blend(VerticalGradient{{0, 0, 0, 100}, {0, 0, 0, 100}},
                             HorizontalGradient{half_white, half_white});
  auto* h = std::get_if<HorizontalGradient>(&crossed.value);
  // Also proves the direction: the overlay's horizontal gradient wins over the vertical base.
  ASSERT_NE(h, nullptr);
  // The base had alpha 100, so without the reduction to an opaque colour the blend would give the
  // mean alpha, 114.
  EXPECT_EQ(h->left.a, 255);
  EXPECT_EQ(h->right, grey);
}

TEST(Fill, FromJsonUntaggedForms) {
  using nlohmann::json;
  EXPECT_EQ(*Fill::from_json(json("#ffffff")), Fill::solid(white));
  EXPECT_EQ(*Fill::from_json(json::parse(R"({"top":"#000","bottom":"#fff"})")),
            Fill(VerticalGradient{black, white}));
  EXPECT_EQ(*Fill::from_json(json::parse(R"({"left":"#000","right":"#fff"})")),
            Fill(HorizontalGradient{black, white}));
  // A bad digit, half a gradient, a number and a mix of two directions. They share one error text,
  // so the hex parser's own reason does not reach the caller.
  for (auto bad : {R"("#ggg")", R"({"top":"#000"})", "12", R"({"left":"#000","bottom":"#fff"})"}) {
    auto parsed = Fill::from_json(json::parse(bad));
    ASSERT_FALSE(parsed.has_value()) << bad;
    EXPECT_EQ(parsed.error(), "data did not match any variant of untagged enum Fill");
  }
}

KivoTheme white_on_black() {
  KivoTheme theme;
  theme.foreground = white;
  theme.background = Fill::solid(black);
  theme.accent = Fill::solid({0, 120, 215, 255});
  theme.details = {theme::Darker{}};
  return theme;
}

TEST(ThemeOverlays, FixedLevels) {
  auto theme = white_on_black();
  // 5 % of 255 is 12.75, cut to alpha 12; that is 4.7 %, counts as 5 % again and gives 12.
  EXPECT_EQ(theme::foreground_overlay_5(theme), (Color{12, 12, 12, 255}));
  EXPECT_EQ(theme::foreground_overlay_10(theme), (Color{25, 25, 25, 255}));
  EXPECT_EQ(theme::foreground_overlay_40(theme), (Color{102, 102, 102, 255}));
  // The tint's own alpha of 10 is replaced by 127, which is 49.8 %, counts as 50 % and gives 127.
  EXPECT_EQ(theme::tint_over_background(theme, {255, 0, 0, 10}), (Color{127, 0, 0, 255}));
  // 63.75 is cut to 63, and the colour is not mixed with the background.
  EXPECT_EQ(theme::accent_overlay_25(theme), Fill::solid({0, 120, 215, 63}));

  // One end is translucent, so a full alpha in the result shows that taking the mean drops the
  // alphas of both ends.
  theme.background = VerticalGradient{black, {0, 0, 0, 100}};
  EXPECT_EQ(theme::foreground_overlay_20(theme).a, 255);  // gradient base: opaque mean
}

TEST(Contrast, RatiosOfKnownPairs) {
  // The largest ratio there is: (1 + 0.05) / (0 + 0.05) = 21.
  EXPECT_NEAR(contrast_ratio(white, black), 21.0f, 1e-4f);
  // Neighbouring greys on either side of the 4.5 limit: one step of a channel decides whether the
  // pair passes.
  EXPECT_NEAR(contrast_ratio({119, 119, 119, 255}, white), 4.48f, 0.01f);
  EXPECT_NEAR(contrast_ratio({118, 118, 118, 255}, white), 4.54f, 0.01f);
  EXPECT_EQ(contrast_ratio({5, 6, 7, 0}, {5, 6, 7, 255}), 1.0f);  // alpha ignored
}

TEST(Contrast, PickContrastingColor) {
  Color translucent_white = white.with_alpha(100);
  // A passing candidate keeps its own alpha.
  EXPECT_EQ(pick_contrasting_color(black, {40, 40, 40, 255}, translucent_white, false),
            translucent_white);
  // Neither passes: black or white, always opaque.
  Color grey{128, 128, 128, 255};
  // Black reaches about 5.3 on this grey and white only about 3.9, so black is the better
  // fallback.
  EXPECT_EQ(pick_contrasting_color(grey, grey, {120, 120, 120, 10}, false), black);
  // Grey 128 reaches about 3.7 on this dark background, short of 4.5, so white replaces it.
  EXPECT_EQ(pick_contrasting_color({40, 40, 40, 255}, {50, 50, 50, 255}, grey, false), white);
}

TEST(Contrast, EnsureMinimumContrast) {
  // Already passing once composited: returned without mixing, opaque.
  EXPECT_EQ(ensure_minimum_contrast(white, {0, 0, 0, 7}, false), white);
  // A transparent foreground is the background itself, which then fails and is mixed.
  EXPECT_EQ(ensure_minimum_contrast(white.with_alpha(0), white, true).a, 255);
  // Failing colours end on the smallest whole percentage of black or white that passes.
  struct Case {
    // The first two pairs are greys so close that their ratios stay below 1.4. The second
    // background and the third foreground are translucent, to cover both sides of the compositing.
    Color fg, bg;
    bool relaxed;
  } cases[] = {
      {{100, 100, 100, 255}, {90, 90, 90, 255}, false},
      {{200, 200, 200, 255}, {230, 230, 230, 40}, false},
      {{120, 60, 200, 128}, {128, 128, 128, 255}, true},
  };
  for (const auto& c : cases) {
    Color result = ensure_minimum_contrast(c.fg, c.bg, c.relaxed);
    Color bg = c.bg.with_alpha(255);
    EXPECT_EQ(result.a, 255);
    // The limit depends on the row's own flag, so the last pair is held to the relaxed one.
    EXPECT_GE(contrast_ratio(result, bg), minimum_contrast(c.relaxed));
  }
}

TEST(Contrast, AdjustForContrastKeepsDirection) {
  // Each end is judged on its own against the background: white passes, while near-black 10 on
  // black has a ratio of about 1.1 and must be changed.
  auto adjusted = adjust_for_contrast(VerticalGradient{white, {10, 10, 10, 255}}, Fill::solid(black), false);
  auto* v = std::get_if<VerticalGradient>(&adjusted.value);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->top, white);  // passing colour stays
  EXPECT_GE(contrast_ratio(v->bottom, black), 4.5f);
}

TEST(ThemeText, HintTextOpacityFromDetails) {
  auto theme = white_on_black();
  EXPECT_EQ(theme::main_text_color(theme, theme.background), white);
  // The fixed 40 % for darker themes gives 255 * 0.4 = 102.
  EXPECT_EQ(theme::hint_text_color(theme, theme.background), Fill::solid(white.with_alpha(102)));
  theme::CustomDetails custom;
  // Zero is a real setting and must not fall back to 40: the text keeps its colour but becomes
  // fully transparent.
  custom.hint_text_opacity = 0;
  theme.details = {custom};
  EXPECT_EQ(theme::hint_text_color(theme, theme.background), Fill::solid(white.with_alpha(0)));
}

}  // namespace
}  // namespace kivo_core::ui::color
