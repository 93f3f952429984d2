// The lifecycle callbacks of the platform application and the teardown at termination.
// Everything runs on the UI thread inside the event loop.
#pragma once

#include <string>
#include <vector>

#include "lib/launch_state.h"
#include "quit_warning/quit_warning.h"

namespace kivo::lifecycle {

// `integration`: quitting and closing never ask (KIVO_INTEGRATION).
AppCallbacks make_callbacks(bool integration);

// The callbacks' bodies, for the events whose handling is built.
void on_urls_received(kivoui::core::AppContext& app, const std::vector<std::string>& urls);
void on_will_terminate(kivoui::core::AppContext& app);
// Quitting, or closing one of several windows, while processes run asks first (unless the
// setting says not to); the answer closes or keeps everything.
bool on_close_window_requested(kivoui::core::AppContext& app, kivoui::WindowId window, bool integration);
bool on_quit_requested(kivoui::core::AppContext& app, bool integration);

// What runs in these windows' panes: processes, and the tabs and windows they are in.
quit_warning::QuitWarningSummary summarize(const kivoui::core::AppContext& app, const std::vector<kivoui::WindowId>& windows,
                                           quit_warning::QuitWarningScope scope);

}  // namespace kivo::lifecycle
