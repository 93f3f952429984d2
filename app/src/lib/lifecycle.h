// The lifecycle callbacks of the platform application and the teardown at termination.
// Everything runs on the UI thread inside the event loop.
#pragma once

#include <string>
#include <vector>

#include "lib/launch_state.h"

namespace kivo::lifecycle {

// `integration`: quitting and closing never ask (KIVO_INTEGRATION).
AppCallbacks make_callbacks(bool integration);

// The callbacks' bodies, for the events whose handling is built.
void on_urls_received(kivoui::core::AppContext& app, const std::vector<std::string>& urls);
void on_will_terminate(kivoui::core::AppContext& app);
bool on_close_window_requested(kivoui::core::AppContext& app, kivoui::WindowId window, bool integration);
bool on_quit_requested(kivoui::core::AppContext& app, bool integration);

}  // namespace kivo::lifecycle
