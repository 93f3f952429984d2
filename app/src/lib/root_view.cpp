#include "lib/root_view.h"

#include "app_services/uri/uri.h"
#include "core/app_context_impl.h"
#include "elements/empty.h"
#include "log.h"

namespace kivo::root_view {

kivoui::elements::ElementPtr RootView::render(const kivoui::core::AppContext&) const {
  return std::make_unique<kivoui::elements::Empty>();
}

kivoui::WindowId open_new_window(kivoui::core::AppContext& app, std::optional<std::string> directory) {
  kivoui::platform::WindowOptions options;
  options.title = "Kivo";
  auto [window, root] = app.add_window<RootView>(std::move(options), [&](auto&) { return RootView(std::move(directory)); });
  kivo::log::get("kivo::root_view")->info("Opened window {}", window.value);
  return window;
}

void register_actions(kivoui::core::AppContext& app) {
  app.add_global_action(uri::actions::open_new, [](const kivoui::AnyBox&, kivoui::core::AppContext& cx) {
    open_new_window(cx, std::nullopt);
  });
  // Saved windows come from the database, which this build does not keep: nothing to restore.
  app.add_global_action("root_view:open_from_restored", [](const kivoui::AnyBox&, kivoui::core::AppContext&) {});
  app.add_global_action<uri::PathArgument>(uri::actions::open_new_from_path,
                                           [](const uri::PathArgument& argument, kivoui::core::AppContext& cx) {
                                             open_new_window(cx, argument.path);
                                           });
}

}  // namespace kivo::root_view
