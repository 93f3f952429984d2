/*
 * Paints one prompt hint without a real window and checks the recorded scene. A bundled font is
 * loaded and an appearance registered first, since the label takes its font, sizes and colors from
 * them. The label is then laid out and painted into a `Scene`, and the rects and glyphs of its
 * layers are compared with values derived from the theme and the appearance.
 */
#include "prompt_hint/prompt_hint.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "appearance/appearance_model.h"
#include "assets/bundled_files.h"
#include "core/app.h"
#include "fonts/font_backend.h"
#include "platform/test_window.h"
#include "presenter/contexts.h"
#include "ui/theme/theme_colors.h"

namespace kivoui_extras {
namespace {

using kivo_core::ui::color::Color;

TEST(PromptHint, KeyCapChipAsTallAsThePromptLineThenTheFadedHint) {
  auto fonts = std::make_shared<kivoui::fonts::FontBackend>();
  auto bytes = kivoui::assets::bundled_file("bundled/fonts/hack/Hack-Regular.ttf");
  ASSERT_TRUE(bytes.has_value());
  // The loader takes shared byte vectors, so the bundled bytes are copied into one.
  auto hack = fonts->load_family_from_bytes(
      "Hack", {std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end())});
  ASSERT_TRUE(hack.has_value());
  kivoui::core::AppOptions options;
  options.window_system = std::make_unique<kivoui::platform::TestWindowSystem>();
  options.text_layout = fonts;
  options.background_threads = 1;
  kivoui::core::App app(std::move(options));

  kivo_core::ui::theme::KivoTheme theme;
  theme.foreground = Color::white();
  theme.background = kivo_core::ui::color::Fill::solid(Color{20, 20, 20, 255});
  app.update([&](kivoui::core::AppContext& cx) {
    appearance::register_appearance({theme, {.ui_font_family = *hack, .font_family = *hack, .font_size = 15}, 1.2f},
                                    cx);
  });

  kivoui::scene::Scene scene;
  app.read([&](const kivoui::core::AppContext& cx) {
    auto label = prompt_hint::label(*kivoui::keymap::Keystroke::parse("k"), "Attach", cx);
    kivoui::presenter::ViewTrees trees;
    kivoui::presenter::PositionCache positions;
    kivoui::presenter::TextLayoutCache layouts;
    kivoui::presenter::LayoutContext layout(trees, positions, layouts, {800, 600});
    // Layout has to run before paint: it sizes the label, and both passes share `trees` and
    // `positions`.
    label->layout(kivoui::elements::SizeConstraint::loose({800, 600}), layout, cx);
    kivoui::presenter::PaintContext paint(scene, trees, positions, {800, 600}, std::nullopt);
    positions.start_scope();
    label->paint({0, 0}, paint, cx);
    positions.end_scope();
  });

  std::vector<kivoui::scene::SceneRect> rects;
  std::vector<kivoui::scene::Glyph> glyphs;
  for (const auto& layer : scene.layers()) {
    rects.insert(rects.end(), layer.rects.begin(), layer.rects.end());
    glyphs.insert(glyphs.end(), layer.glyphs.begin(), layer.glyphs.end());
  }
  // The chip is the first filled rect: the boxes around it only record hits.
  const auto filled = std::find_if(rects.begin(), rects.end(),
                                   [](const kivoui::scene::SceneRect& r) { return std::holds_alternative<Color>(r.background); });
  ASSERT_NE(filled, rects.end());
  const auto chip = *filled;
  EXPECT_FLOAT_EQ(chip.bounds.width(), 18);  // 15 x 1.2
  EXPECT_FLOAT_EQ(chip.bounds.height(), 18);
  EXPECT_EQ(std::get<Color>(chip.background), kivo_core::ui::theme::foreground_overlay_10(theme));
  // One glyph for the key cap and six for "Attach", so index 0 is the key and index 1 the first
  // letter of the hint.
  ASSERT_EQ(glyphs.size(), 1u + 6u);
  const Color text = kivo_core::ui::theme::main_text_color(theme, theme.background);
  // The scaled alpha is a float, so it goes through `to_channel` before it can be compared with a
  // stored channel. The key keeps 0.9 of the text's alpha, the hint 0.4.
  EXPECT_EQ(glyphs[0].color.a, kivo_core::ui::color::to_channel(text.a * 0.9f));
  EXPECT_EQ(glyphs[0].glyph_key.font_size, 11);  // the appearance size minus 4
  EXPECT_EQ(glyphs[1].color.a, kivo_core::ui::color::to_channel(text.a * 0.4f));
  EXPECT_EQ(glyphs[1].glyph_key.font_size, 15);
  // The hint starts beyond the chip's right edge, so the two do not overlap.
  EXPECT_GT(glyphs[1].position.x, chip.bounds.max.x);
}

}  // namespace
}  // namespace kivoui_extras
