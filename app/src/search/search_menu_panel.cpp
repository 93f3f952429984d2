/*
 * Builds the pop-up menu's element tree from a panel passed by value, whose editor and list states
 * end up in that tree. The query box and the results box are stacked in a column, each with a
 * border open towards the other, so the two read as one outlined panel. The result count alone
 * picks what fills the lower box: nothing, a fixed-height message or a scrolling list.
 */
#include "search/search_menu_panel.h"

#include "elements/container.h"
#include "elements/empty.h"
#include "elements/flex/flex.h"
#include "elements/new_scrollable/new_scrollable.h"
#include "elements/size_elements.h"
#include "terminal/view/element_parts.h"
#include "ui/theme/theme_colors.h"
#include "ui_components/text.h"

namespace kivo::search {

namespace elements = kivoui::elements;
namespace theme_colors = kivo_core::ui::theme;
using kivo::terminal::element_parts::scaled;
using kivoui::scene::CornerRadius;
using kivoui::scene::CornerRadii;

// At font size 13 and ratio 1.2, external secrets get 13 + 16.8 - 6 = 23.8 and embeddings 13 +
// 25.2 - 6 = 32.2.
float no_results_height(SearchMenuKind kind, float terminal_font_size, float line_height_ratio) {
  const float lines = kind == SearchMenuKind::ExternalSecrets ? 14.0f : 21.0f;
  return terminal_font_size + lines * line_height_ratio - 6.0f;
}

namespace {

// A 1-pixel border on three sides: open at the bottom (the query box) or at the top (results).
kivoui::scene::Border open_border(kivoui::Color color, bool open_top) {
  // Starts with all four sides and then switches one off, so exactly three remain.
  kivoui::scene::Border border = kivoui::scene::Border::all(1, kivoui::scene::Fill(color));
  (open_top ? border.top : border.bottom) = false;
  return border;
}

elements::ElementPtr no_results(SearchMenuKind kind, const kivo_core::ui::appearance::Appearance& appearance) {
  const auto& theme = appearance.theme();
  const float size = appearance.fonts().font_size;
  constexpr float ratio = 1.2f;
  const kivoui::Color main = theme_colors::main_text_color(theme, theme.background);
  auto text = kivoui::ui_components::Text{std::string(kNoResultsFound), appearance.fonts().ui_font_family, size,
                                          scaled(main, 0.6f), ratio}
                  .build();
  // The height follows the appearance's own line height ratio, while the message text is laid out
  // with the fixed 1.2 above.
  const float height = no_results_height(kind, size, appearance.line_height_ratio());
  // Equal minimum and maximum heights pin the box to that height, while its width stays free.
  elements::Container box(std::make_unique<elements::ConstrainedBox>(
      std::make_unique<elements::MinSize>(std::move(text)), elements::SizeConstraint{{0, height}, {kivoui::infinity, height}}));
  box.with_margin({0, 0, 6, 0});
  // A second container is needed so that the background also covers the inner box's margin.
  elements::Container surface(box.finish());
  surface.with_padding({6, 0, 0, 0}).with_background(kivoui::scene::Fill(theme_colors::foreground_overlay_10(theme)));
  return surface.finish();
}

}  // namespace

elements::ElementPtr render_search_menu_panel(SearchMenuPanel panel, SearchMenuKind kind,
                                              const kivo_core::ui::appearance::Appearance& appearance) {
  const auto& theme = appearance.theme();
  const kivoui::Color edge = theme_colors::foreground_overlay_15(theme);
  const kivoui::Color main = theme_colors::main_text_color(theme, theme.background);

  elements::Container query(std::move(panel.query_editor));
  query.with_background(kivoui::scene::Fill(theme_colors::foreground_overlay_5(theme)))
      .with_border(open_border(edge, false))
      .with_corner_radii(CornerRadii{CornerRadius::points(6), CornerRadius::points(6), CornerRadius::points(0),
                                     CornerRadius::points(0)});

  elements::ElementPtr results;
  // An absent count and a count of zero differ: before any search completes the box stays empty,
  // so the message never appears too early.
  if (!panel.result_count) {
    results = std::make_unique<elements::Empty>();
  } else if (*panel.result_count == 0) {
    results = no_results(kind, appearance);
  } else {
    const std::size_t count = *panel.result_count;
    auto rows = elements::Flex::column();
    // Every row is built on each render, not only the visible ones. The row renderer must be set
    // whenever the count is above zero, since calling an empty std::function throws.
    for (std::size_t i = 0; i < count; ++i) rows.child(panel.render_row(i, count, panel.current_index));
    elements::NewScrollable scrollable(kivoui::Axis::vertical,
                                       elements::SingleAxisConfig(rows.finish(), panel.list_position, panel.scroll_state));
    scrollable.with_fills(kivoui::scene::Fill(scaled(main, 0.4f)), kivoui::scene::Fill(scaled(main, 0.9f)),
                          kivoui::scene::Fill(kivoui::Color{0, 0, 0, 0}));
    // A short list takes only the height it needs; a longer one stops at the maximum and scrolls.
    results = std::make_unique<elements::ConstrainedBox>(
        scrollable.finish(), elements::SizeConstraint{{0, 0}, {kivoui::infinity, kSearchMenuMaxListHeight}});
  }
  elements::Container results_box(std::move(results));
  results_box.with_border(open_border(edge, true))
      .with_corner_radii(CornerRadii{CornerRadius::points(0), CornerRadius::points(0), CornerRadius::points(6),
                                     CornerRadius::points(6)});

  auto column = elements::Flex::column();
  column.child(query.finish());
  column.child(results_box.finish());
  // Only the width is capped here; the height is left to the two boxes, as the list has its own
  // limit.
  return std::make_unique<elements::ConstrainedBox>(
      column.finish(), elements::SizeConstraint{{0, 0}, {kSearchMenuMaxWidth, kivoui::infinity}});
}

}  // namespace kivo::search
