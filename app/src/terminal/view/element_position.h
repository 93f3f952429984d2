// Where a named element was last painted in a window, for callbacks that open something at it
// (a menu under its button). UI thread.
#pragma once

#include <optional>
#include <string>

#include "core/app_context.h"

namespace kivo::terminal::view {

// Nothing when the window has not been painted yet or never painted the name.
std::optional<kivoui::Rect> element_position(const kivoui::core::AppContext& app, kivoui::WindowId window,
                                             const std::string& name);

// Ligatures are drawn only when the setting is on and the feature flag (its run-time override,
// else its start-up value) allows them.
bool is_ligature_rendering_enabled(bool ligature_setting);

}  // namespace kivo::terminal::view
