// The minimize, maximize/restore and close buttons of a window without decorations. The buttons
// only dispatch the "root_view:" window actions; the root view carries them out.
#pragma once

#include <string_view>

#include "core/app_context.h"
#include "elements/element.h"
#include "elements/hoverable.h"
#include "platform/window.h"

namespace kivo::root_view {

enum class WindowControlGlyph : std::uint8_t { Close, Minimize, Maximize, Restore };

inline constexpr float window_control_width = 46;
inline constexpr float window_controls_height = 35;

// The three buttons' pointer states, kept by the view that draws them.
struct WindowControlStates {
  kivoui::elements::MouseStateHandle minimize;
  kivoui::elements::MouseStateHandle middle;
  kivoui::elements::MouseStateHandle close;
};

// The bundled icon that draws the glyph: the system icon fonts are not on this platform.
std::string_view window_control_icon(WindowControlGlyph glyph);
// The middle button: its glyph and the action it dispatches for the window's display state.
WindowControlGlyph middle_glyph(kivoui::platform::FullscreenState state);
std::string_view middle_action(kivoui::platform::FullscreenState state);

// A row of minimize, middle and close, 35 px high, each button 46 px wide, in the theme's
// foreground colour; hovered, the close button turns red with a white glyph.
kivoui::elements::ElementPtr render_window_controls(kivoui::Vec2 min_size, kivoui::platform::FullscreenState state,
                                                    const WindowControlStates& states,
                                                    const kivoui::core::AppContext& app);

// The display state of the window's platform window; normal for a window that is gone.
kivoui::platform::FullscreenState display_state(const kivoui::core::AppContext& app, kivoui::WindowId window);

}  // namespace kivo::root_view
