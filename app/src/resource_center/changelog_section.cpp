/*
 * Assembles two ready element trees from the caller's `UiBuilder`, which supplies theme, font
 * family and line height; nothing is kept between calls.
 */
#include "resource_center/changelog_section.h"

#include "elements/container.h"
#include "elements/flex/flex.h"
#include "terminal/view/element_parts.h"
#include "ui/theme/theme_colors.h"
#include "ui_components/link.h"
#include "ui_components/text.h"

namespace kivo::resource_center {

namespace elements = kivoui::elements;
namespace builder = kivo_core::ui::builder;

elements::ElementPtr changelog_section_header(std::string title, elements::ElementPtr icon, const builder::UiBuilder& ui) {
  const kivoui::Color main = kivo_core::ui::theme::main_text_color(ui.theme, ui.theme.background);
  elements::Container text(kivoui::ui_components::Text{std::move(title), ui.ui_font_family, 16.0f,
                                                       terminal::element_parts::scaled(main, 0.6f), ui.line_height_ratio}
                               .build());
  // The gap to the icon belongs to the text, so the icon is placed exactly as the caller built it.
  text.with_margin({0, 8, 0, 0});
  auto row = elements::Flex::row();
  row.child(std::move(icon));
  row.child(text.finish());
  elements::Container header(row.finish());
  header.with_margin({12, 16, 4, 16});
  return header.finish();
}

elements::ElementPtr read_all_changelogs_link(elements::MouseStateHandle link_state, const builder::UiBuilder& ui,
                                              std::string_view docs_origin) {
  const builder::ThreeStyles accent = builder::accent_text_styles(ui);
  kivo_core::ui::style::UiComponentStyles label;
  // Only family and size are set here; the colours at rest, hovered and clicked come from the
  // accent styles.
  label.font_family = ui.ui_font_family;
  label.font_size = 14.0f;
  kivoui::ui_components::Link link;
  link.default_style = accent.first;
  link.hovered_style = accent.second;
  link.clicked_style = accent.third;
  link.with_style(label);
  link.text = std::string(kReadAllChangelogsLabel);
  // Plain joining: the path begins with a slash, so `docs_origin` must not end with one.
  link.href = std::string(docs_origin) + std::string(kChangelogPath);
  link.mouse_state = std::move(link_state);
  // `build` consumes the link, hence the move; `link` must not be used afterwards.
  return std::move(link).build();
}

}  // namespace kivo::resource_center
