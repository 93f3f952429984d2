// Desktop notifications over D-Bus (org.freedesktop.Notifications), on a thread of their own
// with its own session-bus connection: it sends each notification and hears which one the user
// clicked, which brings the sending window to the front (FocusWindow). Servers render a subset of
// HTML in the body, so the text is escaped. `send` may be called from any thread.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/window.h"
#include "windowing/native/event_loop_proxy.h"

namespace kivoui::windowing::native {

// The body as markup that shows the text as it is.
std::string escape_notification_markup(std::string_view text);

class DesktopNotifications {
 public:
  explicit DesktopNotifications(EventLoopProxy proxy) : proxy_(std::move(proxy)) {}
  ~DesktopNotifications();
  DesktopNotifications(const DesktopNotifications&) = delete;
  DesktopNotifications& operator=(const DesktopNotifications&) = delete;

  void send(WindowId window, platform::NotificationInfo info);

 private:
  struct Request {
    WindowId window;
    platform::NotificationInfo info;
  };
  void run();
  void fail(Request request, std::string error);

  EventLoopProxy proxy_;
  std::mutex mutex_;
  std::deque<Request> requests_;
  int wake_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace kivoui::windowing::native
