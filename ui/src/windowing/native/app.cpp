/*
 * Brings up SDL video, builds the framework application on top of it and runs the event loop.
 * Creation starts video, reserves an event type for waking the loop, and hands a platform delegate
 * and a window registry to the application, while the PlatformApp keeps plain pointers to both.
 * Work for the foreground executor travels through the event proxy as custom events. Running
 * gathers the desktop connection, keyboard layout and callbacks into one state object for the
 * loop, and destruction undoes the set-up in reverse.
 */
#include "windowing/native/app.h"

#include <SDL.h>

#include <cstdlib>
#include <future>
#include <string_view>
#include <mutex>

#include "windowing/native/event_loop.h"
#include "windowing/native/main_thread.h"
#include "windowing/native/platform_delegate.h"
#include "windowing/native/sdl_surface.h"
#include "windowing/native/window_registry.h"
#include "windowing/native/x11_desktop.h"

namespace kivoui::windowing::native {

namespace {

// SDL's last resorts when no desktop answers: they run, but their windows show nowhere.
bool shows_nothing(std::string_view driver) { return driver == "offscreen" || driver == "dummy" || driver == "evdev"; }

std::expected<void, std::string> start_video() {
  // The application ends the loop itself: closing the last window, or terminating.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  // Signals stay the program's own business.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL suppresses the screen saver by default, and reads this hint while video starts.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  // On X11 the windows' contexts come from EGL, where the adapter probe has already set the
  // driver up; GLX would set it up a second time before the first frame.
  SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return std::unexpected(std::string("should be able to create event loop: ") + SDL_GetError());
  const char* driver = SDL_GetCurrentVideoDriver();
  // SDL_GetHint also sees the SDL_VIDEODRIVER environment variable, so an explicitly requested
  // driver is accepted even if its windows show nowhere.
  if (!SDL_GetHint(SDL_HINT_VIDEODRIVER) && driver && shows_nothing(driver)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    std::string text(no_display_error);
    // With DISPLAY set to :0 the message starts: cannot open display ":0".
    if (const char* display = std::getenv("DISPLAY"); display && *display) text += " \"" + std::string(display) + "\"";
    return std::unexpected(text + ": no X11 server or Wayland compositor answers");
  }
  return {};
}

}  // namespace

std::expected<std::unique_ptr<PlatformApp>, std::string> PlatformApp::create(PlatformAppOptions options) {
  if (auto started = start_video(); !started) return std::unexpected(started.error());
  set_gl_attributes();
  // SDL returns the largest Uint32 when its user event range is used up. From here on each failure
  // must shut down the video started above.
  const Uint32 wake_type = SDL_RegisterEvents(1);
  if (wake_type == static_cast<Uint32>(-1)) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return std::unexpected(std::string("should be able to create event loop: no user event type is left"));
  }
  static std::once_flag marked;
  // Only the first call to get this far marks its thread; later calls are checked against that
  // mark.
  std::call_once(marked, mark_current_thread_as_main);
  if (!is_main_thread()) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return std::unexpected(std::string("should not fail to construct application"));
  }

  std::unique_ptr<PlatformApp> platform(new PlatformApp(EventLoopProxy(wake_type)));
  platform->renderer_flag_ = options.renderer_flag;
  auto delegate = std::make_unique<PlatformDelegate>(platform->proxy_, options.integration);
  // Integration runs take the ordered registry, so that windows activate in the order they open.
  std::unique_ptr<NativeWindowRegistry> registry =
      options.integration ? std::make_unique<OrderedWindowRegistry>(platform->proxy_)
                          : std::make_unique<NativeWindowRegistry>(platform->proxy_);
  // The raw pointers are taken before ownership moves into the application options below; they are
  // valid only while the application keeps these objects alive.
  platform->delegate_ = delegate.get();
  platform->registry_ = registry.get();
  core::AppOptions app_options;
  app_options.platform = std::move(delegate);
  app_options.window_system = std::move(registry);
  app_options.asset_provider = std::move(options.asset_provider);
  app_options.font_backend = std::move(options.font_backend);
  app_options.background_threads = options.background_threads;
  platform->app_ = std::make_shared<core::App>(std::move(app_options));
  // The lambda holds its own copy of the proxy, so it does not depend on the PlatformApp's address
  // or lifetime.
  platform->app_->foreground()->set_dispatcher([proxy = platform->proxy_](core::ForegroundExecutor::Task task) {
    // Once the loop has ended the task is dropped unrun.
    (void)proxy.post(CustomEvent{CustomEvent::RunTask{std::move(task)}});
  });
  return platform;
}

PlatformApp::~PlatformApp() {
  // The proxy closes first so that tasks queued while the application is torn down are not posted
  // to a loop that has ended. Video stops last, after the application reference is released.
  proxy_.close();
  app_.reset();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int PlatformApp::run(AppCallbacks callbacks, LaunchCallback launch) {
  callbacks.app = app_;
  auto desktop = X11Desktop::open();
  if (desktop) {
    // The scale is set before the loop starts, and so before the launch callback can open windows.
    if (auto scale = desktop->read_scale()) registry_->set_scale(*scale);
  }
  // Compiling the layout takes a while and no key needs it before the first window is up.
  std::future<std::unique_ptr<KeyboardLayout>> keyboard;
  // The future stays empty when there is no X11 desktop or it names no layout. The names are
  // copied into the task, which may outlast this block.
  if (desktop)
    if (auto names = desktop->read_layout_names())
      keyboard = std::async(std::launch::async, [names = *names] { return KeyboardLayout::compile(names); });
  // The state borrows the registry and delegate by reference and takes over the desktop, which is
  // why the scale and layout names are read beforehand. The keyboard starts as null, with its
  // pending compilation beside it.
  EventLoopState state{.pending_focus = {},
                       .windows = {},
                       .proxy = proxy_,
                       .lifecycle = Lifecycle(std::move(callbacks)),
                       .launch = std::move(launch),
                       .ime_enabled = false,
                       .renderer_flag = renderer_flag_,
                       .registry = *registry_,
                       .delegate = *delegate_,
                       .desktop = std::move(desktop),
                       .keyboard = nullptr,
                       .keyboard_compiling = std::move(keyboard),
                       .network = nullptr,
                       .signals = nullptr,
                       .last_x_key = std::nullopt,
                       .key_text_follows = false,
                       .exit_requested = false};
  return run_event_loop(state);
}

}  // namespace kivoui::windowing::native
