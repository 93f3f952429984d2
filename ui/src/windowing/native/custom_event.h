// The requests other code hands the UI thread: the user events of the window event loop.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "core/cursor.h"
#include "core/ids.h"
#include "keymap/keystroke.h"
#include "platform/clipboard.h"
#include "platform/window.h"

namespace kivoui::core {
class AppContext;
}

namespace kivoui::windowing::native {

enum class TerminationMode : std::uint8_t { Cancellable, ForceTerminate };

struct CustomEvent {
  struct OpenWindow {
    WindowId window_id;
    platform::WindowOptions window_options;
    // Set once the event has gone to the back of the queue; the window is created then.
    bool requeued = false;
  };
  struct RunTask {
    std::function<void()> task;
  };
  struct Terminate {
    TerminationMode mode = TerminationMode::Cancellable;
  };
  struct CloseWindow {
    WindowId window_id;
    TerminationMode termination_mode = TerminationMode::Cancellable;
  };
  struct GlobalShortcutTriggered {
    keymap::Keystroke keystroke;
  };
  struct ActiveWindowChanged {};
  struct UpdateUIApp {
    std::function<void(core::AppContext&)> callback;
  };
  struct RequestUserAttention {
    WindowId window_id;
  };
  struct StopRequestingUserAttention {
    WindowId window_id;
  };
  struct Clipboard {
    platform::ClipboardContent paste;
  };
  struct SetCursorShape {
    CursorShape shape = CursorShape::Arrow;
  };
  struct ActiveCursorPositionUpdated {};
  struct AboutToSleep {};
  struct ResumedFromSleep {};
  struct InternetConnected {};
  struct InternetDisconnected {};
  struct SystemThemeChanged {};
  struct SendNotification {
    WindowId window_id;
    platform::NotificationInfo notification_info;
  };
  struct FocusWindow {
    WindowId window_id;
  };
  struct RequestNotificationPermissions {
    platform::NotificationPermissionCallback callback;
  };

  std::variant<OpenWindow, RunTask, Terminate, CloseWindow, GlobalShortcutTriggered, ActiveWindowChanged, UpdateUIApp, RequestUserAttention,
               StopRequestingUserAttention, Clipboard, SetCursorShape, ActiveCursorPositionUpdated, AboutToSleep,
               ResumedFromSleep, InternetConnected, InternetDisconnected, SystemThemeChanged, SendNotification,
               FocusWindow, RequestNotificationPermissions>
      value;
};

// The variant name; named fields as "OpenWindow { window_id: WindowId(3), .. }", a single value
// in parentheses ("Terminate(ForceTerminate)", "Clipboard(Paste(ClipboardContent { .. }))").
std::string debug(const CustomEvent& event);

}  // namespace kivoui::windowing::native
