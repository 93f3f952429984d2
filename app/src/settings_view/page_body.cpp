/*
 * Turns a settings page into an element tree. `render_settings_page` gets its body from
 * `build_page_body`, which puts what `content` makes of the page's variant under a width cap,
 * centred and padded. With both scroll states present it builds that body twice, once per scroll
 * arrangement, and a switch picks one by the width on offer. The page is only read, but its
 * widgets must be ready to render more than once in a single call.
 */
#include "settings_view/page_body.h"

#include "elements/align.h"
#include "elements/container.h"
#include "elements/empty.h"
#include "elements/flex/flex.h"
#include "elements/new_scrollable/dual_axis_scrollable.h"
#include "elements/new_scrollable/new_scrollable.h"
#include "elements/size_elements.h"
#include "terminal/view/element_parts.h"
#include "ui/theme/theme_colors.h"
#include "ui_components/text.h"
#include "ui_components/themed.h"

namespace kivo::settings_view {

namespace elements = kivoui::elements;
namespace theme_colors = kivo_core::ui::theme;
using kivo::terminal::element_parts::scaled;
using kivo_core::ui::appearance::Appearance;
using kivoui::core::AppContext;

namespace {

// The text colour on the faint foreground tint every page text starts from.
kivoui::Color page_text_color(const Appearance& appearance) {
  const auto& theme = appearance.theme();
  return theme_colors::main_text_color(theme, kivo_core::ui::color::Fill::solid(theme_colors::foreground_overlay_5(theme)));
}

// Titles, headers and descriptions all come through here; `share` scales the common text colour,
// so a description at 0.6 stands back from a title at 0.9. The -1 on the first axis holds the text
// to the left edge.
elements::ElementPtr text(std::string value, const Appearance& appearance, float size, kivoui::fonts::Weight weight,
                          float share) {
  kivoui::ui_components::Text t{std::move(value), appearance.fonts().ui_font_family, size,
                                scaled(page_text_color(appearance), share), 1.2f};
  t.font_weight = weight;
  return std::make_unique<elements::Align>(t.build(), kivoui::Vec2{-1, 0});
}

elements::ElementPtr page_title(std::string title, const Appearance& appearance) {
  elements::Container box(text(std::move(title), appearance, 23, kivoui::fonts::Weight::Bold, 0.9f));
  box.with_margin({0, 0, 4, 0});
  return box.finish();
}

elements::ElementPtr category_header(const SettingsCategory& category, const Appearance& appearance) {
  auto column = elements::Flex::column();
  column.child(text(category.title, appearance, 16, kivoui::fonts::Weight::Semibold, 0.9f));
  // The description is drawn only as part of the header, so a category with an empty title shows
  // neither.
  if (category.description) column.child(text(*category.description, appearance, 12, kivoui::fonts::Weight::Normal, 0.6f));
  elements::Container box(column.finish());
  box.with_padding({0, 0, 15, 0});
  return box.finish();
}

void add_widgets(elements::Flex& column, const Widgets& widgets, const Appearance& appearance, const AppContext& app) {
  for (const auto& widget : widgets) {
    // A null widget is passed over, and `should_render` is asked before `render`, so a hidden
    // widget builds no element.
    if (!widget || !widget->should_render(app)) continue;
    if (auto element = widget->render(appearance, app)) column.child(std::move(element));
  }
}

// A lone widget that is missing, hidden or renders nothing gives an Empty, and the page title is
// then left out as well. The two list forms keep the title even when none of their widgets show.
elements::ElementPtr content(const SettingsPage& page, const Appearance& appearance, const AppContext& app) {
  if (const auto* single = std::get_if<SettingsPage::SingleWidget>(&page.content)) {
    if (!single->widget || !single->widget->should_render(app)) return std::make_unique<elements::Empty>();
    auto element = single->widget->render(appearance, app);
    if (!element) return std::make_unique<elements::Empty>();
    if (!page.title) return element;
    auto column = elements::Flex::column();
    column.child(page_title(*page.title, appearance));
    column.child(std::move(element));
    return column.finish();
  }
  auto column = elements::Flex::column();
  if (page.title) column.child(page_title(*page.title, appearance));
  if (const auto* flat = std::get_if<SettingsPage::FlatList>(&page.content)) {
    add_widgets(column, flat->widgets, appearance, app);
    return column.finish();
  }
  const auto& categories = std::get<SettingsPage::Categories>(page.content).categories;
  for (std::size_t i = 0; i < categories.size(); ++i) {
    if (!categories[i].title.empty()) column.child(category_header(categories[i], appearance));
    add_widgets(column, categories[i].widgets, appearance, app);
    // Dividers stand between categories, so three categories get two. They follow the position
    // alone: a category whose widgets are all hidden still gets its divider.
    if (i + 1 < categories.size()) column.child(kivoui::ui_components::divider_element(appearance.ui_builder()));
  }
  return column.finish();
}

elements::ElementPtr top_centre(elements::ElementPtr child) {
  return std::make_unique<elements::Align>(std::move(child), kivoui::Vec2{0, -1});
}

elements::ElementPtr at_most_wide(elements::ElementPtr child, float width) {
  return std::make_unique<elements::ConstrainedBox>(std::move(child),
                                                    elements::SizeConstraint{{0, 0}, {width, kivoui::infinity}});
}

}  // namespace

// The cap sits inside the padding: the content gets up to 800 and the padding adds 28 on each
// side, so the body can reach 856 wide.
elements::ElementPtr build_page_body(const SettingsPage& page, const Appearance& appearance, const AppContext& app) {
  elements::Container body(top_centre(at_most_wide(content(page, appearance, app), kPageMaxWidth)));
  body.with_padding({kPagePadding, kPagePadding, kPagePadding, kPagePadding});
  return body.finish();
}

elements::ElementPtr render_settings_page(const SettingsPage& page, const Appearance& appearance, const AppContext& app) {
  if (!page.vertical || !page.horizontal) return build_page_body(page, appearance, app);
  const kivoui::Color base = page_text_color(appearance);
  const kivoui::scene::Fill resting(scaled(base, 0.4f));
  const kivoui::scene::Fill active(scaled(base, 0.9f));
  const kivoui::scene::Fill track(kivoui::Color{0, 0, 0, 0});

  elements::NewScrollable wide(kivoui::Axis::vertical,
                               elements::SingleAxisConfig(top_centre(build_page_body(page, appearance, app)),
                                                          page.vertical->position, page.vertical->bar));
  wide.with_fills(resting, active, track).with_padding(2, 2);

  elements::ScrollAxis horizontal = elements::ScrollAxis::clipped(page.horizontal->position, page.horizontal->bar);
  elements::ScrollAxis vertical = elements::ScrollAxis::clipped(page.vertical->position, page.vertical->bar);
  horizontal.look.padding_start = horizontal.look.padding_end = 2;
  vertical.look.padding_start = vertical.look.padding_end = 2;
  // Here the cap of 520 goes outside the padding, which leaves the content at most 520 - 56 = 464.
  // The body is built anew because the first tree was already handed to `wide`.
  elements::DualAxisScrollable narrow(top_centre(at_most_wide(build_page_body(page, appearance, app), kNarrowPageWidth)),
                                      std::move(horizontal), std::move(vertical));
  narrow.with_fills(resting, active, track);

  // The wide form is the default; the narrow one takes its place when the greatest width on offer
  // is below 520. Both were given the page's vertical scroll state.
  elements::SizeConstraintSwitch arrangement(wide.finish());
  arrangement.when({elements::SizeConstraintSwitch::Condition::Kind::MaxWidthBelow, {kNarrowPageWidth, 0}},
                   narrow.finish());
  auto column = elements::Flex::column();
  // The flex factor of 1 lets the scroll area take the column's free height.
  column.child(std::make_unique<elements::FlexItem>(std::make_unique<elements::SizeConstraintSwitch>(std::move(arrangement)), 1.0f));
  return column.finish();
}

}  // namespace kivo::settings_view
