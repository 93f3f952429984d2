// What every page of the settings view shares: its state is a list of widgets, and one renderer
// lays them out, top to bottom, for every page.
#pragma once

#include <memory>
#include <vector>

#include "core/app_context.h"
#include "core/view.h"

namespace kivo::settings::settings_page {

// One block of a settings page (a toggle, a dropdown, a section header...). `page` is the view
// the widget is drawn for, so its controls can address that page's actions.
class Widget {
 public:
  virtual ~Widget() = default;
  virtual kivoui::elements::ElementPtr render(const kivoui::core::View& page,
                                              const kivoui::core::AppContext& app) const = 0;
};

struct PageState {
  std::vector<std::unique_ptr<Widget>> widgets;
};

// The page's widgets in a column, in order.
kivoui::elements::ElementPtr render_page(const PageState& state, const kivoui::core::View& page,
                                         const kivoui::core::AppContext& app);

}  // namespace kivo::settings::settings_page
