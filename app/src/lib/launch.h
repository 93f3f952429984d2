// The launch sequence: runs once, inside the platform application's launch callback, on the UI
// thread. It registers the singleton models in their fixed order (a model may read, while it is
// built, only singletons registered before it), the global actions and the key bindings, loads
// the user's key bindings and opens the first window; progress is marked on the interval timer.
//
// Services this build does not hold yet (settings groups, telemetry, the database) are skipped at
// their place in the order.
#pragma once

#include "lib/launch_state.h"

namespace kivo::launch {

// Logs the registered singleton types in their order at debug level (target "kivo::launch") once
// the first window is requested.
void on_launched(LaunchState state, kivoui::core::AppContext& app);

}  // namespace kivo::launch
