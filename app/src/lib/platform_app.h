// The platform application of the program: the windowing layer's SDL event loop on the calling
// thread (the UI thread), with the lifecycle callbacks of start-up bound to its slots.
//
// Windows open hidden and show once their first frame is on screen; closing the last window or a
// quit request ends the loop, SIGTERM and SIGINT end it as a forced termination. Either way the
// will-terminate callback runs and the background workers are stopped before `run_platform_app`
// returns.
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "lib/launch_state.h"
#include "windowing/native/lifecycle.h"

namespace kivo {

// The windowing layer's slots filled from the application's callbacks. The slots the event loop
// never raises (notification clicks, new-window requests from the dock, received URLs, screen
// changes, the quit warning's switch) stay with their own callers.
kivoui::windowing::native::AppCallbacks native_callbacks(AppCallbacks callbacks);

// `integration` (KIVO_INTEGRATION): the test driver's variant of the windowing layer. Fails with
// the windowing layer's text when no event loop can be created (no display); answers the exit
// status otherwise.
std::expected<int, std::string> run_platform_app(AppCallbacks callbacks, bool integration,
                                                 std::function<void(kivoui::core::AppContext&)> launched);

}  // namespace kivo
