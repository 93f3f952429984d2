/*
 * Resolves style records into the plain members of a Text and turns those into an element. Records
 * can be applied one after another, the later ones winning where they set a member; build() comes
 * last and needs a font family by then. It works on copies, so one Text can be built repeatedly.
 */
#include "ui_components/text.h"

#include <algorithm>

#include "elements/container.h"
#include "fatal.h"
#include "ui_components/styles.h"

namespace kivoui::ui_components {

Text Text::styled(std::string text, const kivo_core::ui::style::UiComponentStyles& style) {
  Text t;
  t.text = std::move(text);
  t.with_style(style);
  return t;
}

Text& Text::with_style(const kivo_core::ui::style::UiComponentStyles& style) {
  if (style.font_family) font_family = *style.font_family;
  if (style.font_size) font_size = *style.font_size;
  if (style.font_color) color = *style.font_color;
  if (style.font_weight) font_weight = ui_components::font_weight(style.font_weight);
  // The margin is replaced as a whole, not side by side. Line height, wrapping and highlights are
  // not part of the record and stay as they were.
  if (style.margin) margin = *style.margin;
  return *this;
}

Text& Text::with_highlight(elements::TextHighlight highlight) {
  highlights.clear();
  highlights.push_back(std::move(highlight));
  return *this;
}

elements::ElementPtr Text::build() const {
  if (!font_family) kivo::fatal("a component text needs a font family");
  // Highlights in text order; those without characters first, equal starts as they were added.
  auto ordered = highlights;
  // The emptiness test must come first, as front() needs an element. Starts of 7, none and 3 come
  // out as none, 3, 7; only the first index of a highlight is compared.
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
    if (a.char_indices.empty() || b.char_indices.empty()) return a.char_indices.empty() && !b.char_indices.empty();
    return a.char_indices.front() < b.char_indices.front();
  });
  auto element = elements::Text(text, *font_family, font_size)
                     .with_color(color)
                     .with_line_height_ratio(line_height_ratio)
                     .with_properties({fonts::Style::Normal, font_weight})
                     .with_highlights(std::move(ordered))
                     .soft_wrap(soft_wrap)
                     .with_selectable(true, default_selection_color)
                     .finish();
  return elements::Container(std::move(element)).with_margin(container_edges(margin)).finish();
}

}  // namespace kivoui::ui_components
