/*
 * Checks the themed helpers: icon paths against the bundled assets, label colours, button styles
 * and the box around a child view. Most cases call a helper and compare the returned value
 * directly; only the child view is mounted and laid out in the harness.
 */
#include "ui_components/themed.h"

#include <gtest/gtest.h>

#include "assets/bundled_files.h"
#include "elements/empty.h"
#include "ui_components/component_harness.h"

namespace kivoui::ui_components {
namespace {

using kivo_core::ui::color::Fill;
using kivo_core::ui::style::PaintFill;

kivo_core::ui::builder::UiBuilder theme() {
  kivo_core::ui::builder::UiBuilder b;
  b.theme.foreground = Color{220, 220, 220, 255};
  b.theme.background = Fill::solid({20, 20, 24, 255});
  b.theme.accent = Fill::solid({38, 110, 230, 255});
  return b;
}

TEST(IconCatalogue, EveryIconHasItsBundledAsset) {
  EXPECT_EQ(svg_path(Icon::layout_left), "bundled/svg/layout-left.svg");
  EXPECT_EQ(svg_path(Icon::plus_circle), "bundled/svg/plus-circle.svg");
  EXPECT_EQ(svg_path(Icon::kivo_drive), svg_path(Icon::kivo_drive_2));
  // Walks the enum by number, which relies on plus_circle being the last icon and on values
  // without gaps; an icon added after it would not be checked.
  for (int i = 0; i <= static_cast<int>(Icon::plus_circle); ++i) {
    const auto path = svg_path(static_cast<Icon>(i));
    EXPECT_TRUE(assets::bundled_file(path).has_value()) << path;
  }
}

TEST(IconCatalogue, AGradientColoursTheIconWithItsMean) {
  const Fill gradient = kivo_core::ui::color::HorizontalGradient{{0, 0, 255, 128}, {255, 0, 0, 255}};
  // Each colour channel is averaged and cut to a whole number, (0 + 255) / 2 = 127, while the
  // result is opaque although one end has alpha 128.
  EXPECT_EQ(icon_with_color(Icon::check, gradient).color, (Color{127, 0, 127, 255}));
}

TEST(ThemedLabels, TheSecondaryColourDiffersOnlyInAlpha) {
  for (bool selected : {false, true}) {
    const Color main = label_text_color(selected, theme()).to_color();
    const Color secondary = label_secondary_text_color(selected, theme()).to_color();
    // Setting both alphas to 0 leaves just the colour channels to compare.
    EXPECT_EQ(main.with_alpha(0), secondary.with_alpha(0));
    // The product is cut, not rounded: 229.5 becomes 229, and the secondary label gets 153.
    EXPECT_EQ(main.a, static_cast<std::uint8_t>(255 * 0.9f));
    EXPECT_EQ(secondary.a, static_cast<std::uint8_t>(255 * 0.6f));
  }
}

TEST(ThemedButton, AColourOverrideShowsInEveryStateAndIsTaken) {
  std::optional<Fill> override_colour = Fill::solid({200, 10, 10, 255});
  auto button = themed_button(theme(), Icon::gear, true, {}, 1, override_colour);
  // The button takes the colour out of the caller's optional, so a caller that needs it again must
  // keep a copy.
  EXPECT_FALSE(override_colour);
  elements::MouseState idle, hovered, pressed;
  hovered.is_mouse_over = pressed.is_mouse_over = true;
  pressed.pending_press = 1;
  for (const auto& m : {idle, hovered, pressed}) EXPECT_EQ(button.style_for(m).font_color, (Color{200, 10, 10, 255}));
  EXPECT_EQ(button.style_for(idle).width, 24.0f);
}

TEST(StyledChildView, TheChildViewSitsInTheStyledBoxOfTheStylesSize) {
  testing::ComponentHarness h;
  const EntityId child{4242};
  // The view is registered under its id before mounting, so the harness can find an element for
  // the child.
  h.trees.rendered_views.insert_or_assign(child, std::make_unique<elements::Empty>());
  UiComponentStyles style;
  style.width = 100;
  style.height = 40;
  style.background = PaintFill::solid({5, 6, 7, 255});
  h.mount(styled_child_view(style, child));
  // The empty child and the loose limits ask for no size of their own, so 100 by 40 comes from the
  // style.
  EXPECT_EQ(h.frame(elements::SizeConstraint::loose({500, 500})), (Vec2{100, 40}));
  ASSERT_FALSE(h.rects().empty());
  EXPECT_EQ(h.rects().front().bounds.size(), (Vec2{100, 40}));
}

}  // namespace
}  // namespace kivoui::ui_components
