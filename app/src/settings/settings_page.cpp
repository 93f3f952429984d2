/*
 * Draws a settings page by rendering its widgets, in list order, into one column.
 */
#include "settings/settings_page.h"

#include "elements/flex/flex.h"

namespace kivo::settings::settings_page {

kivoui::elements::ElementPtr render_page(const PageState& state, const kivoui::core::View& page,
                                         const kivoui::core::AppContext& app) {
  auto column = kivoui::elements::Flex::column();
  // Stretch makes each widget fill the column's width instead of keeping its own.
  column.cross_axis_alignment(kivoui::elements::CrossAxisAlignment::Stretch);
  for (const auto& widget : state.widgets) column.child(widget->render(page, app));
  return column.finish();
}

}  // namespace kivo::settings::settings_page
