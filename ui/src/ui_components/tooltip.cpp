/*
 * Turns a tooltip's style record and texts into UI elements. Each text becomes a selectable text
 * element coloured from the style, and the result is wrapped in one decorated box. The two-text
 * variant first sets its texts side by side in a row and then boxes that row, so both share a
 * single box.
 */
#include "ui_components/tooltip.h"

#include "elements/flex/flex.h"
#include "elements/text/text.h"
#include "fatal.h"
#include "ui_components/styles.h"
#include "ui_components/text.h"

namespace kivoui::ui_components {

namespace {

// Secondary texts are drawn at 40 % of the text colour.
constexpr std::uint8_t secondary_alpha = 102;

// The font family has no fallback, so its absence is fatal, while a missing font size is passed on
// as 0.
elements::ElementPtr tooltip_text(const kivo_core::ui::style::UiComponentStyles& style, const std::string& text,
                                  Color color, bool soft_wrap) {
  if (!style.font_family) kivo::fatal("a tooltip needs a font family");
  return elements::Text(text, *style.font_family, style.font_size.value_or(0))
      .with_color(color)
      .with_line_height_ratio(1.2f)
      .soft_wrap(soft_wrap)
      .with_selectable(true, default_selection_color)
      .finish();
}

// The tooltip's box: everything of the style but its size and weight.
elements::ElementPtr box(elements::ElementPtr child, const kivo_core::ui::style::UiComponentStyles& style) {
  return decorated(std::move(child), style).finish();
}

}  // namespace

elements::ElementPtr Tooltip::build() const {
  const Color color = style.font_color.value_or(Color{0, 0, 0, 0});
  return box(tooltip_text(style, text, color, true), style);
}

elements::ElementPtr Tooltip::build_with_secondary_text() const {
  const Color color = style.font_color.value_or(Color{0, 0, 0, 0});
  // Alpha is replaced, not scaled: whatever alpha the font colour has, the secondary text gets 102
  // of 255, which is 0.4.
  const Color dimmed{color.r, color.g, color.b, secondary_alpha};
  // The two margins of 4 meet between the texts, making a gap of 8.
  auto first = elements::Container(tooltip_text(style, text, color, false)).with_margin({.right = 4}).finish();
  auto second =
      elements::Container(tooltip_text(style, secondary_text, dimmed, false)).with_margin({.left = 4}).finish();
  return box(elements::Flex::row().child(std::move(first)).child(std::move(second)).finish(), style);
}

}  // namespace kivoui::ui_components
