/*
 * Draws a keyboard shortcut either as one line of text or as a row of key caps. `build` chooses
 * the form, and both take key names from `display_name` and share the style and line height;
 * `render_key` makes one cap.
 */
#include "ui_components/keyboard_shortcut.h"

#include "elements/align.h"
#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/size_elements.h"
#include "ui_components/styles.h"
#include "ui_components/text.h"

namespace kivoui::ui_components {

namespace {

// Names of more than one byte keep this much room on either side.
constexpr float word_side_padding = 4;

}  // namespace

std::string KeyboardShortcut::display_name(const keymap::ShortcutPart& key) const {
  std::string name = key.label(false);
  // Only ASCII letters in names longer than one byte change: "Enter" becomes "ENTER" while "a"
  // stays as it is. Bytes of multi-byte characters fall outside a to z and are left alone.
  if (uppercase_key_names_ && name.size() > 1)
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

elements::ElementPtr KeyboardShortcut::render_key(const keymap::ShortcutPart& key) const {
  const std::string name = display_name(key);
  const bool word = name.size() > 1;
  auto text = Text::styled(name, style_);
  text.line_height_ratio = line_height_ratio_;
  auto label = std::make_unique<elements::MinSize>(text.build());

  kivo_core::ui::style::Lengths padding{};
  if (style_.padding) {
    padding = *style_.padding;
    // Side padding is added only when both sides are zero, so a style that sets either side keeps
    // its own values.
    if (word && padding.left == 0 && padding.right == 0) padding.left = padding.right = word_side_padding;
  } else if (word) {
    padding.left = padding.right = word_side_padding;
  }
  auto cap_style = style_;
  cap_style.padding = padding;
  // The margin is applied outside the sized cap below; leaving it here would apply it twice and
  // count it in the cap's size.
  cap_style.margin.reset();
  auto cap = decorated(std::move(label), cap_style).finish();

  Vec2 min{0, 0};
  if (style_.width) {
    min = {*style_.width, style_.height.value_or(0)};
  } else if (style_.height) {
    // With only a height of 20, a cap is at least 20 x 20 and exactly 20 high, but a long name can
    // widen it.
    min = {*style_.height, *style_.height};  // a square cap
  }
  // A width or height the style gives is the cap's own; names only widen a cap without one.
  const Vec2 max{style_.width.value_or(infinity), style_.height.value_or(infinity)};
  auto sized_cap = std::make_unique<elements::ConstrainedBox>(std::move(cap), elements::SizeConstraint{min, max});
  return elements::Container(std::make_unique<elements::Align>(std::move(sized_cap)))
      .with_margin(container_edges(style_.margin))
      .finish();
}

elements::ElementPtr KeyboardShortcut::build() const {
  auto row = elements::Flex::row();
  if (single_text_) {
    std::string joined;
    for (const auto& key : keys_) {
      if (!joined.empty()) joined += ' ';
      joined += display_name(key);
    }
    auto text = Text::styled(std::move(joined), style_);
    text.line_height_ratio = line_height_ratio_;
    return row.child(std::make_unique<elements::Align>(text.build())).finish();
  }
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    auto cap = render_key(keys_[i]);
    // Spacing goes before each cap but the first, so three keys have two gaps.
    if (i > 0) cap = elements::Container(std::move(cap)).with_margin({.left = key_spacing_}).finish();
    row.child(std::move(cap));
  }
  return row.finish();
}

}  // namespace kivoui::ui_components
