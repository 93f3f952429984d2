/*
 * Builds the row of window buttons and decides what the middle one shows and does.
 * render_window_controls takes the colours from the current theme and builds the three buttons
 * through one helper, which reads the pointer state as it builds, so a hover shows only once the
 * row is rendered again. A click does nothing to the window directly but dispatches a named
 * action. display_state looks up the FullscreenState by which middle_glyph and middle_action
 * choose.
 */
#include "root_view/window_controls.h"

#include <limits>

#include "elements/align.h"
#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/image.h"
#include "elements/save_position.h"
#include "elements/size_elements.h"
#include "log.h"
#include "platform/window_manager.h"
#include "presenter/contexts.h"
#include "settings/theme.h"
#include "themes/built_in_themes.h"

namespace kivo::root_view {
namespace {

namespace el = kivoui::elements;
using kivoui::Color;
using kivoui::Vec2;
using kivoui::platform::FullscreenState;

constexpr Color close_hover_red{0xE8, 0x11, 0x20, 255};
constexpr Color white{255, 255, 255, 255};
constexpr float glyph_size = 10;

// Equal minimum and maximum leave the child no choice of size.
el::ElementPtr sized(el::ElementPtr child, Vec2 size) {
  return std::make_unique<el::ConstrainedBox>(std::move(child), el::SizeConstraint{size, size});
}

el::ElementPtr button(WindowControlGlyph glyph, std::string action, const el::MouseStateHandle& state,
                      Color foreground, Color background, std::string_view saved_as) {
  const bool hovered = state.get().is_hovered;
  const bool close = glyph == WindowControlGlyph::Close;
  // Only the hovered close button changes its glyph's colour; the others keep the foreground and
  // change just their background.
  Color glyph_colour = close && hovered ? white : foreground;
  el::Container box(
      std::make_unique<el::Align>(sized(el::Icon(std::string(window_control_icon(glyph)), glyph_colour).finish(),
                                        {glyph_size, glyph_size}),
                                  Vec2{0, 0}));
  if (hovered) {
    Color hover = close_hover_red;
    if (!close) {
      // The foreground at 15 % over the background.
      auto mix = [](std::uint8_t a, std::uint8_t b) {
        // Works on one channel and drops the fraction: foreground 255 over background 0 gives
        // 38.25, stored as 38, and 0 over 255 gives 216.75, stored as 216.
        return static_cast<std::uint8_t>(static_cast<float>(a) * 0.15f + static_cast<float>(b) * 0.85f);
      };
      hover = {mix(foreground.r, background.r), mix(foreground.g, background.g), mix(foreground.b, background.b), 255};
    }
    box.with_background(kivoui::scene::Fill(hover));
  }
  // The width is fixed at 46, while the height may be anything up to 35.
  el::Hoverable hoverable(std::make_unique<el::ConstrainedBox>(
                              box.finish(), el::SizeConstraint{{window_control_width, 0},
                                                               {window_control_width, window_controls_height}}),
                          state);
  // The closure owns the action's name, since a click comes after this function has returned.
  hoverable.on_click([action = std::move(action)](kivoui::presenter::EventContext& ctx, const kivoui::core::AppContext&,
                                                  Vec2) { ctx.dispatch_named_action(action, {}); });
  // Wrapped outermost, so the saved position is that of the whole button and not of its glyph.
  return std::make_unique<el::SavePosition>(hoverable.finish(), std::string(saved_as));
}

}  // namespace

std::string_view window_control_icon(WindowControlGlyph glyph) {
  switch (glyph) {
    case WindowControlGlyph::Close: return "bundled/svg/x-close.svg";
    case WindowControlGlyph::Minimize: return "bundled/svg/minus.svg";
    case WindowControlGlyph::Maximize: return "bundled/svg/stop.svg";
    case WindowControlGlyph::Restore: return "bundled/svg/copy.svg";
  }
  // Reached only by a value outside the enum, as every enumerator returns above.
  return "bundled/svg/x-close.svg";
}

// Fullscreen and Maximized both show the restore glyph, though middle_action gives them different
// actions.
WindowControlGlyph middle_glyph(FullscreenState state) {
  return state == FullscreenState::Normal ? WindowControlGlyph::Maximize : WindowControlGlyph::Restore;
}

// A fullscreen window must leave fullscreen, so it gets that toggle; Normal and Maximized share
// the other one, which works in both directions.
std::string_view middle_action(FullscreenState state) {
  return state == FullscreenState::Fullscreen ? "root_view:toggle_fullscreen" : "root_view:toggle_maximize_window";
}

el::ElementPtr render_window_controls(Vec2 min_size, FullscreenState state, const WindowControlStates& states,
                                      const kivoui::core::AppContext& app) {
  // A static's initializer runs once per process, so the warning is logged at the first render and
  // not for every frame.
  static const bool warned = [] {
    kivo::log::get("kivo::util::traffic_lights::windows::renderer")
        ->warn("Unable to fetch a windows font to render the tab bar, using svgs instead.");
    return true;
  }();
  (void)warned;
  const auto& theme =
      themes::current_theme(app.read_model(app.get_singleton_model<settings::theme::ThemeSettings>())).theme;
  const Color foreground = theme.foreground;
  const Color background = theme.background.to_color();
  el::Flex row = el::Flex::row();
  row.child(button(WindowControlGlyph::Minimize, "root_view:minimize_window", states.minimize, foreground, background,
                   "window_controls:minimize"));
  // The saved name stays "window_controls:middle" whichever glyph and action the state selects.
  row.child(button(middle_glyph(state), std::string(middle_action(state)), states.middle, foreground, background,
                   "window_controls:middle"));
  row.child(button(WindowControlGlyph::Close, "root_view:close_window", states.close, foreground, background,
                   "window_controls:close"));
  const float inf = std::numeric_limits<float>::infinity();
  // The caller's minimum size applies, the width has no upper limit and the height ends at 35.
  return std::make_unique<el::ConstrainedBox>(row.finish(),
                                              el::SizeConstraint{min_size, {inf, window_controls_height}});
}

FullscreenState display_state(const kivoui::core::AppContext& app, kivoui::WindowId window) {
  // Asked first so that an app without a window manager gets Normal instead of a lookup of a model
  // that is not there.
  if (!app.has_singleton_model<kivoui::platform::WindowManager>()) return FullscreenState::Normal;
  const auto* platform = app.read_model(app.get_singleton_model<kivoui::platform::WindowManager>()).window(window);
  return platform ? platform->fullscreen_state() : FullscreenState::Normal;
}

}  // namespace kivo::root_view
