/*
 * Opens windows whose root view paints nothing but the theme's background, and ties the
 * open-window actions to that. An action registered by `register_actions` leads to
 * `open_new_window`, which adds a `RootView` and subscribes it to the theme settings model. A
 * change there marks the view for repainting, and `render` reads the model again to choose the
 * fill. The model is looked up both while a window is built and on rendering, so it has to be
 * registered before the first window opens.
 */
#include "lib/root_view.h"

#include "app_services/uri/uri.h"
#include "core/app_context_impl.h"
#include "elements/rect.h"
#include "log.h"
#include "settings/theme.h"

namespace kivo::root_view {
namespace {

using settings::theme::ThemeKind;

// Takes 0xRRGGBB: each cast keeps the low eight bits, so 0x282a36 gives 0x28, 0x2a and 0x36. Bits
// above the 24th are dropped, and alpha is fixed at 255, opaque.
constexpr kivoui::Color rgb(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value), 255};
}
// The two points differ only in y, from 0 to 1, so the colour changes vertically and the first
// argument is the upper one.
kivoui::scene::Fill top_to_bottom(std::uint32_t top, std::uint32_t bottom) {
  return kivoui::scene::LinearGradient{rgb(top), rgb(bottom), {0, 0}, {0, 1}};
}

// The background of the built-in themes until the theme catalogue is built; themes from files
// fall back to the "Dark" theme's, as a theme the catalogue cannot find does.
kivoui::scene::Fill theme_background(const ThemeKind& theme) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a new kind; until it gets a case, it is drawn black.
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

kivoui::elements::ElementPtr RootView::render(const kivoui::core::AppContext& app) const {
  // The theme is read on each call and not kept in the view, so a repaint after a settings change
  // needs no other update.
  const auto& themes = app.read_model(app.get_singleton_model<settings::theme::ThemeSettings>());
  auto background = std::make_unique<kivoui::elements::rect::Rect>();
  background->with_background(theme_background(themes.get<settings::theme::Theme>()));
  return background;
}

kivoui::WindowId open_new_window(kivoui::core::AppContext& app, std::optional<std::string> directory) {
  kivoui::platform::WindowOptions options;
  options.title = "Kivo";
  // The lambda captures `directory` by reference and moves from it, so it must run once and before
  // this function returns.
  auto [window, root] = app.add_window<RootView>(std::move(options), [&](kivoui::core::ViewContext& cx) {
    // A theme change repaints the background.
    cx.observe<RootView>(cx.app.get_singleton_model<settings::theme::ThemeSettings>().id(),
                         [](RootView&, kivoui::EntityId, kivoui::core::ViewContext& view) { view.notify(); });
    return RootView(std::move(directory));
  });
  kivo::log::get("kivo::root_view")->info("Opened window {}", window.value);
  return window;
}

void register_actions(kivoui::core::AppContext& app) {
  // The untyped argument is ignored: this action carries no directory.
  app.add_global_action(uri::actions::open_new, [](const kivoui::AnyBox&, kivoui::core::AppContext& cx) {
    open_new_window(cx, std::nullopt);
  });
  // Saved windows come from the database, which this build does not keep: nothing to restore.
  app.add_global_action("root_view:open_from_restored", [](const kivoui::AnyBox&, kivoui::core::AppContext&) {});
  // The typed form hands the handler a `PathArgument`, so whoever raises this action must send
  // that type.
  app.add_global_action<uri::PathArgument>(uri::actions::open_new_from_path,
                                           [](const uri::PathArgument& argument, kivoui::core::AppContext& cx) {
                                             open_new_window(cx, argument.path);
                                           });
}

}  // namespace kivo::root_view
