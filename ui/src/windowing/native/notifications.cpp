/*
 * One worker thread owns the session bus connection and does all the D-Bus work, so callers of
 * `send` never wait for the notification server. `send` queues a request under the mutex, starts
 * the thread on first use and signals an eventfd. `run` takes the queue, sends each request,
 * handles incoming signals, then sleeps until the eventfd or the bus wakes it. Clicks and failures
 * travel back as events posted through the proxy, so the callbacks run with the application's
 * context and not on this thread.
 */
#include "windowing/native/notifications.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <unordered_map>

#include "log.h"

namespace kivoui::windowing::native {

namespace {

auto logger() { return kivo::log::get("kivoui::windowing::native::notifications::imp"); }

constexpr const char* service = "org.freedesktop.Notifications";
constexpr const char* path = "/org/freedesktop/Notifications";

// Closes the connection on every way out of `run`, after flushing what is still queued; a null bus
// is accepted.
struct Bus {
  sd_bus* bus = nullptr;
  ~Bus() { sd_bus_flush_close_unref(bus); }
};

}  // namespace

// Works in a single pass, so the ampersand of an inserted entity is not escaped again: "R&D" grows
// from 3 to 7 characters. The reservation is only a lower bound.
std::string escape_notification_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// Without a `send` there is neither a thread nor an eventfd to release. Requests still queued when
// the worker sees the flag are dropped without a callback.
DesktopNotifications::~DesktopNotifications() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  const std::uint64_t one = 1;
  (void)!write(wake_, &one, sizeof one);
  thread_.join();
  close(wake_);
}

void DesktopNotifications::send(WindowId window, platform::NotificationInfo info) {
  {
    std::lock_guard lock(mutex_);
    requests_.push_back({window, std::move(info)});
    // The eventfd must exist before the thread that polls it. The new thread blocks on the mutex
    // until this scope ends, then finds the request already queued.
    if (!thread_.joinable()) {
      wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      thread_ = std::thread([this] { run(); });
    }
  }
  const std::uint64_t one = 1;
  (void)!write(wake_, &one, sizeof one);
}

// Takes ownership of the request so that the callback can move into the posted event.
void DesktopNotifications::fail(Request request, std::string error) {
  if (!request.info.on_error) return;
  (void)proxy_.post(CustomEvent{CustomEvent::UpdateUIApp{
      [callback = std::move(request.info.on_error), error = std::move(error)](core::AppContext& cx) mutable {
        callback(std::move(error), cx);
      }}});
}

void DesktopNotifications::run() {
  pthread_setname_np(pthread_self(), "Notifications");
  Bus bus;
  std::string bus_error;
  // Without a bus the thread keeps running, so that each request is still answered with this
  // error.
  if (int r = sd_bus_open_user(&bus.bus); r < 0) bus_error = std::string("no session bus: ") + std::strerror(-r);
  // Shown notifications by the server's id, for the clicks that come back.
  struct Shown {
    WindowId window;
    std::function<void(core::AppContext&)> on_click;
  };
  std::unordered_map<std::uint32_t, Shown> shown;
  // Runs inside `sd_bus_process` on the worker thread, so the map needs no lock. It captures
  // nothing, as a C callback requires; its state arrives through `data`.
  auto on_action = [](sd_bus_message* m, void* data, sd_bus_error*) -> int {
    auto& self = *static_cast<std::pair<DesktopNotifications*, decltype(shown)*>*>(data);
    std::uint32_t id = 0;
    const char* action = nullptr;
    if (sd_bus_message_read(m, "us", &id, &action) < 0) return 0;
    auto it = self.second->find(id);
    // The id was not shown from here, or has been clicked already.
    if (it == self.second->end()) return 0;
    CustomEvent focus{CustomEvent::FocusWindow{it->second.window}};
    if (!self.first->proxy_.post(focus))
      logger()->warn("Unable to focus window after event loop closed: {}", debug(focus));
    // The click leads back to what the notification was about; a notification is clicked once.
    if (it->second.on_click) (void)self.first->proxy_.post(CustomEvent{CustomEvent::UpdateUIApp{std::move(it->second.on_click)}});
    self.second->erase(it);
    return 0;
  };
  std::pair<DesktopNotifications*, decltype(shown)*> context{this, &shown};
  if (bus.bus) {
    sd_bus_match_signal(bus.bus, nullptr, service, path, service, "ActionInvoked", on_action, &context);
  }
  while (!stopping_) {
    std::deque<Request> requests;
    {
      // Swapping keeps the lock short: the D-Bus calls below run without it, and `send` can go on
      // queueing.
      std::lock_guard lock(mutex_);
      requests.swap(requests_);
    }
    for (Request& request : requests) {
      if (!bus.bus) {
        fail(std::move(request), bus_error);
        continue;
      }
      sd_bus_error error = SD_BUS_ERROR_NULL;
      sd_bus_message* reply = nullptr;
      const auto& content = request.info.notification_content;
      // Only the body is escaped, because servers may interpret markup there; the title is passed
      // as plain text.
      const std::string body = escape_notification_markup(content.body);
      // The "default" action is the click on the notification itself.
      int r = sd_bus_call_method(bus.bus, service, path, service, "Notify", &error, &reply, "susssasa{sv}i", "Kivo",
                                 0u, "", content.title.c_str(), body.c_str(), 2, "default", "Open", 0, -1);
      std::uint32_t id = 0;
      if (r < 0 || sd_bus_message_read(reply, "u", &id) < 0) {
        // A negative `r` carries the error code; a reply that cannot be read is reported as
        // `EBADMSG`. The text is copied into a string before the error is freed below.
        fail(std::move(request), error.message ? error.message : std::strerror(r < 0 ? -r : EBADMSG));
      } else {
        // If the server hands out an id again, the newer notification replaces the old entry.
        shown.insert_or_assign(id, Shown{request.window, std::move(request.info.on_click)});
      }
      sd_bus_error_free(&error);
      sd_bus_message_unref(reply);
    }
    // Drained before sleeping: signals read while a call waited for its reply sit in the
    // connection's own queue, and poll would not report them.
    if (bus.bus)
      while (sd_bus_process(bus.bus, nullptr) > 0) {
      }
    pollfd fds[2] = {{wake_, POLLIN, 0}, {bus.bus ? sd_bus_get_fd(bus.bus) : -1, POLLIN, 0}};
    if (bus.bus) fds[1].events = static_cast<short>(sd_bus_get_events(bus.bus));
    if (poll(fds, bus.bus ? 2 : 1, -1) < 0 && errno != EINTR) return;
    if (fds[0].revents & POLLIN) {
      // Reading resets the counter, however many sends added to it; otherwise poll would return at
      // once each time.
      std::uint64_t count;
      (void)!read(wake_, &count, sizeof count);
    }
  }
}

}  // namespace kivoui::windowing::native
