#include "root_view/root_view.h"

#include <filesystem>

#include "app_services/uri/uri.h"
#include "core/app_context_impl.h"
#include "elements/container.h"
#include "log.h"
#include "presenter/presenter.h"
#include "settings/theme.h"
#include "themes/built_in_themes.h"

namespace kivo::root_view {
namespace {

auto logger() { return kivo::log::get("kivo::root_view"); }

}  // namespace

RootView::RootView(workspace::WindowOpenSource source, kivoui::core::ViewContext& cx)
    : workspace_(cx.app.add_view<workspace::Workspace>(
          cx.window_id(), [&](kivoui::core::ViewContext& wcx) { return workspace::Workspace(std::move(source), wcx); })) {}

kivoui::elements::ElementPtr RootView::render(const kivoui::core::AppContext& app) const {
  const auto& theme_settings = app.read_model(app.get_singleton_model<settings::theme::ThemeSettings>());
  auto window = std::make_unique<kivoui::elements::Container>(std::make_unique<kivoui::presenter::ChildView>(workspace_.id()));
  window->with_background(themes::scene_fill(themes::current_theme(theme_settings).theme.background));
  return window;
}

void RootView::on_focus(std::optional<kivoui::EntityId> focused, kivoui::core::ViewContext& cx) {
  // The window took the focus: it belongs in the workspace.
  if (!focused) cx.focus(workspace_.id());
}

kivoui::WindowId open_window(kivoui::core::AppContext& app, workspace::WindowOpenSource source) {
  kivoui::platform::WindowOptions options;
  options.title = "Kivo";
  auto [window, root] = app.add_window<RootView>(std::move(options), [&](kivoui::core::ViewContext& cx) {
    // A theme change repaints the background.
    cx.observe<RootView>(cx.app.get_singleton_model<settings::theme::ThemeSettings>().id(),
                         [](RootView&, kivoui::EntityId, kivoui::core::ViewContext& view) { view.notify(); });
    return RootView(std::move(source), cx);
  });
  // The workspace chose its title before the platform window existed.
  app.read_view(app.read_view(root).workspace()).show_window_title(app);
  logger()->info("Opened window {}", window.value);
  return window;
}

kivoui::WindowId open_new_window(kivoui::core::AppContext& app, std::optional<std::string> directory) {
  std::error_code error;
  if (directory && !std::filesystem::is_directory(*directory, error)) directory.reset();
  if (!directory) return open_window(app, {workspace::WindowOpenSource::Default{}});
  return open_window(app, {workspace::WindowOpenSource::Directory{std::move(directory)}});
}

void open_from_restored(kivoui::core::AppContext& app, const pane_group::AppState& state) {
  // An active index past the saved windows names none of them.
  std::size_t active = state.active_window_index.value_or(state.windows.size());
  for (std::size_t i = 0; i < state.windows.size(); ++i)
    if (i != active) open_window(app, {workspace::WindowOpenSource::Restored{state.windows[i]}});
  if (active < state.windows.size()) open_window(app, {workspace::WindowOpenSource::Restored{state.windows[active]}});
}

void register_actions(kivoui::core::AppContext& app) {
  pane_group::PaneGroup::register_actions(app);
  workspace::Workspace::register_actions(app);
  app.add_global_action(uri::actions::open_new, [](const kivoui::AnyBox&, kivoui::core::AppContext& cx) {
    open_new_window(cx, std::nullopt);
  });
  app.add_global_action("root_view:open_from_restored", [](const kivoui::AnyBox& argument, kivoui::core::AppContext& cx) {
    // Dispatched at every start; without saved state there is nothing to restore.
    if (const auto* state = argument.get<pane_group::AppState>()) open_from_restored(cx, *state);
  });
  app.add_global_action<uri::PathArgument>(uri::actions::open_new_from_path,
                                           [](const uri::PathArgument& argument, kivoui::core::AppContext& cx) {
                                             open_new_window(cx, argument.path);
                                           });
}

}  // namespace kivo::root_view
