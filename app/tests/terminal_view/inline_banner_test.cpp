// The inline banner renderer: the style's background and text opacity, the icon's box, and
// banners of every shape built without failing.
#include <gtest/gtest.h>

#include "../../../ui/tests/test_app.h"
#include "assets/bundled_files.h"
#include "core/app_context.h"
#include "elements/text/text.h"
#include "presenter/presenter.h"
#include "terminal/view/inline_banner.h"
#include "ui/theme/theme_colors.h"

namespace kivo::terminal::view::inline_banner {
namespace {

using kivoui::Color;

// The accent is partly transparent, with alpha 200, so a test can tell scaling its alpha from
// setting a fixed one.
kivo_core::ui::theme::KivoTheme theme() {
  kivo_core::ui::theme::KivoTheme t;
  t.foreground = Color{200, 200, 200, 255};
  t.background = kivo_core::ui::color::Fill::solid(Color{20, 20, 20, 255});
  t.accent = kivo_core::ui::color::Fill::solid(Color{0, 120, 255, 200});
  return t;
}

TEST(InlineBanner, StylesIconSizeAndTextOpacity) {
  const auto t = theme();
  // The accent's colour channels stay as they are while its alpha drops to four fifths: 200 * 0.8
  // = 160.
  EXPECT_EQ(banner_background(InlineBannerStyle::Accent, t), (Color{0, 120, 255, 160}));
  // Black at one fifth opacity, 255 * 0.2 = 51, with nothing taken from the theme's accent.
  EXPECT_EQ(banner_background(InlineBannerStyle::Subtle, t), (Color{0, 0, 0, 51}));
  EXPECT_EQ(banner_background(InlineBannerStyle::Neutral, t), kivo_core::ui::theme::foreground_overlay_10(t));
  const Color muted = banner_background(InlineBannerStyle::Muted, t);
  EXPECT_LT(muted.b, 255);  // the accent darkened by the black over it
  EXPECT_EQ(text_opacity_factor(InlineBannerStyle::Subtle) * 2, text_opacity_factor(InlineBannerStyle::Accent));
  EXPECT_EQ(text_opacity_factor(InlineBannerStyle::Muted), 0.9f);
  const kivoui::Vec2 icon = icon_size(13.0f, 1.32f);
  // The width is the height times the ratio passed in: 16.5 * 1.32 = 21.78. Float rounding calls
  // for the tolerance.
  EXPECT_NEAR(icon.x, 21.78f, 1e-4);
  EXPECT_NEAR(icon.y, 16.5f, 1e-4);
}

// Every shape of description becomes an element.
TEST(InlineBanner, EveryShapeOfDescriptionBuilds) {
  kivoui::testing::TestApp app;
  app.update([&](kivoui::core::AppContext& cx) {
    // The font comes from the bundled files, so the text does not depend on which fonts the
    // machine has installed.
    const auto bytes = kivoui::assets::bundled_file("bundled/fonts/hack/Hack-Regular.ttf");
    const auto family = cx.font_cache().backend().load_family_from_bytes(
        "Hack", {std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end())});
    const kivo_core::ui::builder::UiBuilder ui{theme(), family.value_or(0), 13.0f, 15.0f, 1.2f};
    // Shape 0 has only a title; 1 adds an icon and a button; 2 also sets trailing buttons without
    // putting any in; 3 adds a close action and empties the title. The same number is cast to the
    // style, so each shape is also built in a different style.
    for (int shape = 0; shape < 4; ++shape) {
      InlineBanner banner;
      banner.title = shape == 3 ? "" : "Shell process exited prematurely!";
      if (shape >= 1) {
        banner.icon = InlineBannerIcon{"bundled/svg/x-close.svg", 1.32f, std::nullopt};
        banner.buttons.push_back({"Retry", std::string("Start the shell again"), [](auto&) {}, {}, Color::white(), 0});
      }
      if (shape >= 2) banner.trailing_buttons.emplace();
      if (shape == 3) banner.close_action = [](auto&) {};
      auto element = render_inline_banner(static_cast<InlineBannerStyle>(shape), ui, std::move(banner));
      ASSERT_NE(element, nullptr);
    }
  });
}

}  // namespace
}  // namespace kivo::terminal::view::inline_banner
