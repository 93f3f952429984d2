/*
 * Builds the query bar's element row from scratch on each call and keeps no state. The optional
 * label goes in first, so it sits ahead of the editor, which is referred to only by its entity id.
 */
#include "search/search_bar.h"

#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/scroll/clipped.h"
#include "elements/text/text.h"
#include "presenter/presenter.h"
#include "ui/theme/theme_colors.h"

namespace kivo::search {

kivoui::elements::ElementPtr render_search_bar(std::optional<std::string_view> label,
                                               std::optional<kivoui::fonts::FamilyId> family_override,
                                               kivoui::EntityId query_editor,
                                               const kivo_core::ui::appearance::Appearance& appearance) {
  using namespace kivoui::elements;
  namespace color = kivo_core::ui::color;
  Flex row = Flex::row();
  if (label) {
    const auto& fonts = appearance.fonts();
    // The theme's text colour on its surface (the background), a little faded.
    const color::Color text = kivo_core::ui::theme::main_text_color(appearance.theme(), appearance.theme().background);
    // Scales the alpha the theme colour already has, so a translucent text colour is faded further
    // instead of being reset to 90%.
    const color::Color faded = text.with_alpha(color::to_channel(static_cast<float>(text.a) * 0.9f));
    // The label is only a view, so its text is copied into a string for the element.
    auto label_text = std::make_unique<Text>(std::string(*label), family_override.value_or(fonts.ui_font_family),
                                             fonts.font_size);
    label_text->with_line_height_ratio(1.2f).with_color(faded);
    auto box = std::make_unique<Container>(std::move(label_text));
    box->with_margin(Edges{0, 0, 0, 7.5f});
    row.child(std::move(box));
  }
  // Clipping keeps a query longer than the remaining width from being drawn outside the editor's
  // box.
  auto editor = std::make_unique<Clipped>(std::make_unique<kivoui::presenter::ChildView>(query_editor));
  row.child(std::make_unique<FlexItem>(std::move(editor), 1.0f));
  return row.finish();
}

}  // namespace kivo::search
