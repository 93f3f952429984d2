#include "root_view/root_view.h"

#include <filesystem>

#include "app_services/uri/uri.h"
#include "core/app_context_impl.h"
#include "elements/container.h"
#include "log.h"
#include "presenter/presenter.h"
#include "settings/theme.h"

namespace kivo::root_view {
namespace {

auto logger() { return kivo::log::get("kivo::root_view"); }

using settings::theme::ThemeKind;

constexpr kivoui::Color rgb(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value), 255};
}
kivoui::scene::Fill top_to_bottom(std::uint32_t top, std::uint32_t bottom) {
  return kivoui::scene::LinearGradient{rgb(top), rgb(bottom), {0, 0}, {0, 1}};
}

// The background of the built-in themes until the theme catalogue is built; themes from files
// fall back to the "Dark" theme's, as a theme the catalogue cannot find does.
kivoui::scene::Fill theme_background(const ThemeKind& theme) {
  switch (theme.kind) {
    case ThemeKind::Kind::SentReferralReward: return rgb(0x334567);
    case ThemeKind::Kind::ReceivedReferralReward: return rgb(0xffffff);
    case ThemeKind::Kind::Light: return rgb(0xffffff);
    case ThemeKind::Kind::Dracula: return rgb(0x282a36);
    case ThemeKind::Kind::SolarizedDark: return rgb(0x002b36);
    case ThemeKind::Kind::SolarizedLight: return rgb(0xfdf6e3);
    case ThemeKind::Kind::GruvboxDark: return rgb(0x282828);
    case ThemeKind::Kind::GruvboxLight: return rgb(0xfbf1c7);
    case ThemeKind::Kind::JellyFish: return rgb(0x1b1718);
    case ThemeKind::Kind::Koi: return rgb(0x211719);
    case ThemeKind::Kind::Marble: return rgb(0xe3e3e3);
    case ThemeKind::Kind::PinkCity: return rgb(0xfbeff6);
    case ThemeKind::Kind::Snowy: return top_to_bottom(0xffffff, 0xdee6eb);
    case ThemeKind::Kind::DarkCity: return top_to_bottom(0x0c252d, 0x0c2c35);
    case ThemeKind::Kind::RedRock: return top_to_bottom(0x342425, 0x182224);
    case ThemeKind::Kind::CyberWave: return top_to_bottom(0x002633, 0x000000);
    case ThemeKind::Kind::WillowDream: return top_to_bottom(0x206169, 0x022f27);
    case ThemeKind::Kind::FancyDracula: return top_to_bottom(0x252630, 0x3d3f4f);
    case ThemeKind::Kind::Doraduvavo: return rgb(0x121212);
    case ThemeKind::Kind::SolarFlare: return rgb(0x1b1c18);
    case ThemeKind::Kind::Dark:
    case ThemeKind::Kind::Leafy:
    case ThemeKind::Kind::Custom:
    case ThemeKind::Kind::CustomBase16:
    case ThemeKind::Kind::InMemory: break;
  }
  return rgb(0x000000);
}


}  // namespace

RootView::RootView(workspace::WindowOpenSource source, kivoui::core::ViewContext& cx)
    : workspace_(cx.app.add_view<workspace::Workspace>(
          cx.window_id(), [&](kivoui::core::ViewContext& wcx) { return workspace::Workspace(std::move(source), wcx); })) {}

kivoui::elements::ElementPtr RootView::render(const kivoui::core::AppContext& app) const {
  const auto& themes = app.read_model(app.get_singleton_model<settings::theme::ThemeSettings>());
  auto window = std::make_unique<kivoui::elements::Container>(std::make_unique<kivoui::presenter::ChildView>(workspace_.id()));
  window->with_background(theme_background(themes.get<settings::theme::Theme>()));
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
