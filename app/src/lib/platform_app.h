// The platform application: owns the native event loop and calls the lifecycle callbacks.
//
// The windowing layer provides the real one (SDL2). Until it is linked here, `make_platform_app`
// gives the headless form: windows open without a screen (their frames are built and "drawn"
// into memory), the launch callback runs, posted work runs until nothing is left, and then the
// application terminates; in integration mode (KIVO_INTEGRATION) it keeps serving until SIGTERM
// or SIGINT. Everything runs on the calling thread, which is the UI thread.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "core/app.h"
#include "lib/launch_state.h"

namespace kivo {

class PlatformApp {
 public:
  virtual ~PlatformApp() = default;
  // The options the application is built with: the window system and the platform services.
  virtual kivoui::core::AppOptions app_options() = 0;
  // Calls `launched` once, then the callbacks on their events, and returns when the application
  // has terminated (after `callbacks.will_terminate`).
  virtual std::expected<void, std::string> run(kivoui::core::App& app, AppCallbacks& callbacks,
                                               std::function<void(kivoui::core::AppContext&)> launched) = 0;
};

std::unique_ptr<PlatformApp> make_platform_app(bool integration);

// In integration mode the headless loop takes SIGTERM and SIGINT as quit requests; they must be
// blocked before the first other thread starts, so that none of them takes the signal instead.
void block_stop_signals();

// The platform's terminate path: logs "application will terminate", closes every window and last
// calls the will-terminate callback.
void terminate_application(kivoui::core::App& app, AppCallbacks& callbacks);

}  // namespace kivo
