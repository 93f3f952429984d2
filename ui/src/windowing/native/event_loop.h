// The window event loop: the one handler every native event of the UI thread passes through.
//
// It keeps a little input state per window (pointer position, pressed button, click counting,
// modifiers), turns SDL's window, keyboard, pointer and IME events into the framework's events,
// repaints windows that asked for it, keeps focus and the active window in step, runs the posted
// user events and the application's life-cycle handlers, and ends when the last window is gone
// or the application terminates. It never blocks except in its wait for the next event, which a
// posted event or the next UI-thread timer ends. UI thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>

#include "core/clock.h"
#include "windowing/native/desktop_signals.h"
#include "windowing/native/event_loop_proxy.h"
#include "windowing/native/keyboard_layout.h"
#include "windowing/native/lifecycle.h"
#include "windowing/native/network_monitor.h"
#include "windowing/native/platform_delegate.h"
#include "windowing/native/window_registry.h"
#include "windowing/native/x11_desktop.h"

namespace kivoui::windowing::native {

enum class PointerButton : std::uint8_t { Left, Right, Middle, Back, Forward, Other };

// Two presses of the same button count as one more click when at most this far apart, in time
// and (on each axis, in window points) in place.
inline constexpr Duration double_click_interval = std::chrono::milliseconds(400);
inline constexpr float double_click_distance = 4;
// How far (on either axis, in window points) a press on the title strip or a resize edge must be
// dragged before the window manager moves or resizes the window: less is a click.
inline constexpr float window_drag_threshold = 4;

struct ClickCounter {
  std::optional<Instant> last_click;
  PointerButton last_button = PointerButton::Left;
  std::uint8_t last_code = 0;
  Vec2 last_position;
  std::uint32_t click_count = 0;
  // Registers a press and answers its click count.
  std::uint32_t press(PointerButton button, std::uint8_t code, Vec2 position, Instant now);
};

struct WindowInputState {
  WindowId window_id;
  ClickCounter clicks;
  Vec2 cursor_position;
  std::optional<PointerButton> pressed_button;
  // A left press on the title strip or a resize edge, handed to the window manager once dragged.
  struct WindowDrag {
    Vec2 origin;
    bool resize = false;
  };
  std::optional<WindowDrag> window_drag;
  // The window manager holds the left press: the release it ends with is not the view's.
  bool button_with_window_manager = false;
  KeyModifiers modifiers;
};

// Focus changes are coalesced into one active-window update.
struct PendingFocus {
  struct Idle {};
  struct Pending {
    std::optional<std::uint32_t> native_window;
  };
  std::variant<Idle, Pending> value = Idle{};
};

struct EventLoopState {
  PendingFocus pending_focus;
  std::unordered_map<std::uint32_t, WindowInputState> windows;
  EventLoopProxy proxy;
  Lifecycle lifecycle;
  LaunchCallback launch;
  bool ime_enabled = false;
  bool renderer_flag = false;

  NativeWindowRegistry& registry;
  PlatformDelegate& delegate;
  std::unique_ptr<X11Desktop> desktop;
  std::unique_ptr<KeyboardLayout> keyboard;
  // The first layout, compiled beside the start; taken at the first key that needs it.
  std::future<std::unique_ptr<KeyboardLayout>> keyboard_compiling;
  std::unique_ptr<NetworkMonitor> network;
  // Sleep, resume and colour-scheme changes; started with the network monitor, stopped with it.
  std::unique_ptr<DesktopSignals> signals;
  // The X key event behind the SDL key event that follows it.
  struct XKey {
    std::uint32_t keycode = 0;
    std::uint32_t state = 0;
    bool pressed = true;
  };
  std::optional<XKey> last_x_key;
  // Set right after a key press: SDL's text event for the same key follows and is not IME text.
  bool key_text_follows = false;
  bool exit_requested = false;
};

// Runs until the loop is asked to exit, then hides the windows, tells the application it will
// terminate and stops the background workers; answers the process's exit status (0).
int run_event_loop(EventLoopState& state);

// One native event; exposed for tests that feed events by hand.
void handle_native_event(EventLoopState& state, const SDL_Event& event);
void handle_custom_event(EventLoopState& state, CustomEvent event);

}  // namespace kivoui::windowing::native
