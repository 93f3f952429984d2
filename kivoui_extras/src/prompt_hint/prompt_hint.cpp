/*
 * Builds a row of key chip and hint text, and gives the matching line height, both worked out from
 * the application's appearance on each call.
 */
#include "prompt_hint/prompt_hint.h"

#include "appearance/appearance_model.h"
#include "elements/container.h"
#include "elements/flex/flex.h"
#include "ui/appearance/prompt_hint_style.h"
#include "ui_components/keyboard_shortcut.h"
#include "ui_components/text.h"

namespace kivoui_extras::prompt_hint {

namespace {

// Between the chip and the hint text.
constexpr float chip_spacing = 4;

}  // namespace

float line_height(const kivoui::core::AppContext& app) {
  return kivo_core::ui::appearance::prompt_line_height(appearance::get(app));
}

kivoui::elements::ElementPtr label(const kivoui::keymap::Keystroke& keystroke, std::string text,
                                   const kivoui::core::AppContext& app) {
  namespace elements = kivoui::elements;
  // One style supplies both the key cap and the text, so the two stay matched when the appearance
  // changes.
  const auto style = kivo_core::ui::appearance::prompt_hint_style(appearance::get(app));
  kivoui::ui_components::Text hint{std::move(text), style.text_font_family, style.text_font_size, style.text_color,
                                   style.text_line_height_ratio};
  // Centring lines up the chip and the text when their heights differ. The gap is a margin on the
  // text's container, not a setting of the row.
  return elements::Flex::row()
      .cross_axis_alignment(elements::CrossAxisAlignment::Center)
      .child(kivoui::ui_components::KeyboardShortcut(keystroke, style.key_cap).build())
      .child(elements::Container(hint.build()).with_margin({0, chip_spacing, 0, 0}).finish())
      .finish();
}

}  // namespace kivoui_extras::prompt_hint
