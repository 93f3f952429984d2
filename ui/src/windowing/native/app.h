// The platform application: SDL video on the main thread, the framework application bound to the
// desktop's services and native window registry, and the event loop that drives it.
//
// Start-up:
//   auto platform = PlatformApp::create({});            // on the main thread
//   if (!platform) ... report platform.error() and stop
//   AppCallbacks callbacks;                              // any of the life-cycle handlers
//   return (*platform)->run(std::move(callbacks), [](core::AppContext& cx) {
//     cx.add_window<RootView>(options, ...);             // the first windows
//   });
// `run` returns when the last window has closed or the application terminated, with the
// workers already stopped; its answer is the process's exit status.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "assets/asset_cache.h"
#include "core/app.h"
#include "windowing/native/event_loop_proxy.h"
#include "windowing/native/lifecycle.h"

namespace kivoui::windowing::native {

class NativeWindowRegistry;
class PlatformDelegate;
class X11Desktop;

struct PlatformAppOptions {
  // Compiled-in asset bytes by path; the bundled files when empty.
  assets::AssetProvider asset_provider;
  // The font source; the framework's default backend when absent.
  std::unique_ptr<fonts::FontBackend> font_backend;
  // Handed unchanged to renderer creation (the GPU-switching hint).
  bool renderer_flag = false;
  // Integration runs (a test driver drives the application): windows activate in the order they
  // open and show, the clipboard is in memory, and nothing opens on the desktop.
  bool integration = false;
  unsigned background_threads = std::thread::hardware_concurrency();
};

// How `PlatformApp::create` begins its error when no desktop answers: nothing graphical failed,
// so there is nothing for a more conservative graphics set-up to mend.
inline constexpr std::string_view no_display_error = "cannot open display";

class PlatformApp {
 public:
  // Fails with "should be able to create event loop: ..." when SDL cannot start its video, with
  // "cannot open display ..." when neither an X11 server nor a Wayland compositor answers and SDL
  // could only fall back to a driver whose windows nobody sees (unless SDL_VIDEODRIVER asks for
  // it), and with "should not fail to construct application" off the main thread.
  static std::expected<std::unique_ptr<PlatformApp>, std::string> create(PlatformAppOptions options);
  ~PlatformApp();
  PlatformApp(const PlatformApp&) = delete;
  PlatformApp& operator=(const PlatformApp&) = delete;

  const std::shared_ptr<core::App>& app() const { return app_; }
  // Posts user events to the loop from any thread.
  const EventLoopProxy& proxy() const { return proxy_; }
  NativeWindowRegistry& registry() const { return *registry_; }

  // Runs the event loop on this thread; `launch` runs once at its start. `callbacks.app` is set
  // here. Answers the exit status (0).
  int run(AppCallbacks callbacks, LaunchCallback launch);

 private:
  explicit PlatformApp(EventLoopProxy proxy) : proxy_(std::move(proxy)) {}

  EventLoopProxy proxy_;
  std::shared_ptr<core::App> app_;
  NativeWindowRegistry* registry_ = nullptr;
  PlatformDelegate* delegate_ = nullptr;
  bool renderer_flag_ = false;
};

}  // namespace kivoui::windowing::native
