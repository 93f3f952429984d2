/*
 * Builds the title chip from the inside out: a centred row takes the optional check mark and then
 * the title, and a container puts margin, padding, rounded corners and the theme's background
 * around that row. The look supplies font, size and colours, so nothing is kept between calls.
 */
#include "terminal/view/onboarding_block.h"

#include <algorithm>
#include <cmath>

#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/image.h"
#include "elements/size_elements.h"
#include "ui/theme/theme_colors.h"
#include "ui_components/text.h"

namespace kivo::terminal::view::onboarding_block {

namespace elements = kivoui::elements;

kivoui::Color chip_background(const kivo_core::ui::theme::KivoTheme& theme) { return theme.background.to_color(); }

elements::ElementPtr render_icon(std::string title, const ChipLook& look, bool check_mark) {
  kivoui::Color text = kivo_core::ui::theme::main_text_color(look.theme, look.theme.background);
  // Title text keeps nine tenths of the theme colour's alpha, cut to a whole number: 255 becomes
  // 229.
  text.a = static_cast<std::uint8_t>(std::clamp(std::trunc(static_cast<float>(text.a) * 0.9f), 0.0f, 255.0f));
  auto row = elements::Flex::row();
  row.cross_axis_alignment(elements::CrossAxisAlignment::Center);
  if (check_mark) {
    // The mark scales with the font: size 13 gives a 15 by 15 box, with a margin of 15 on one
    // edge.
    const float side = look.terminal_font_size + 2;
    elements::Container mark(std::make_unique<elements::ConstrainedBox>(
        elements::Icon("bundled/svg/check.svg", look.check_mark).finish(), elements::SizeConstraint::strict({side, side})));
    mark.with_margin({0, 0, 0, side});
    row.child(mark.finish());
  }
  row.child(std::make_unique<elements::FlexItem>(
      kivoui::ui_components::Text{std::move(title), look.terminal_font_family, look.terminal_font_size, text, 1.2f}.build(),
      1.0f));
  elements::Container chip(row.finish());
  chip.with_margin({16, 20, 0, 20})
      .with_padding({12, 16, 12, 16})
      .with_corner_radius(kivoui::scene::CornerRadius::points(8))
      .with_background(chip_background(look.theme));
  return chip.finish();
}

}  // namespace kivo::terminal::view::onboarding_block
