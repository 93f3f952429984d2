/*
 * Runs a listener thread that sleeps in poll on up to two D-Bus connections and an eventfd, and
 * turns matching signals into user events. The bus handlers run on that thread, inside drain, and
 * touch nothing but the proxy they were given as user data. start opens the buses before the
 * thread exists; stop wakes and joins it before the destructor closes them, so a connection is
 * never used by two threads at once.
 */
#include "windowing/native/desktop_signals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "log.h"

namespace kivoui::windowing::native {

namespace {

auto logger() { return kivo::log::get("kivoui::windowing::native::desktop_signals"); }

int on_prepare_for_sleep(sd_bus_message* m, void* data, sd_bus_error*) {
  // sd-bus stores a D-Bus boolean as an int; a C++ bool here would be written past its end.
  int sleeping = 0;
  if (sd_bus_message_read(m, "b", &sleeping) < 0) return 0;
  (void)static_cast<const EventLoopProxy*>(data)->post(sleep_event(sleeping != 0));
  return 0;
}

int on_setting_changed(sd_bus_message* m, void* data, sd_bus_error*) {
  const char* name_space = nullptr;
  const char* key = nullptr;
  // Only the two leading strings are read; they belong to the message, so they are compared at
  // once and not kept.
  if (sd_bus_message_read(m, "ss", &name_space, &key) < 0) return 0;
  if (is_color_scheme_setting(name_space, key))
    (void)static_cast<const EventLoopProxy*>(data)->post(CustomEvent{CustomEvent::SystemThemeChanged{}});
  return 0;
}

// Opens a bus and adds one signal match on it; null when either step fails.
sd_bus* open_with_match(const DesktopSignals::BusOpener& open, const char* sender, const char* path,
                        const char* interface, const char* member, sd_bus_message_handler_t handler,
                        const EventLoopProxy* proxy) {
  if (!open) return nullptr;
  sd_bus* bus = nullptr;
  if (int r = open(&bus); r < 0) {
    logger()->debug("no bus for {}: {}", member, std::strerror(-r));
    return nullptr;
  }
  // The match lives as long as the bus (floating slot).
  if (int r = sd_bus_match_signal(bus, nullptr, sender, path, interface, member, handler,
                                  const_cast<EventLoopProxy*>(proxy));
      r < 0) {
    logger()->debug("cannot listen for {}: {}", member, std::strerror(-r));
    // The bus is already open here and the caller sees only null, so it must be closed on this
    // path.
    sd_bus_flush_close_unref(bus);
    return nullptr;
  }
  return bus;
}

// sd_bus_process handles about one message a call and returns 0 when idle, negative on error.
// Messages it has already read into its own queue would not make poll return, hence the loop
// before waiting.
void drain(sd_bus* bus) {
  if (!bus) return;
  while (sd_bus_process(bus, nullptr) > 0) {
  }
}

}  // namespace

CustomEvent sleep_event(bool about_to_sleep) {
  return about_to_sleep ? CustomEvent{CustomEvent::AboutToSleep{}} : CustomEvent{CustomEvent::ResumedFromSleep{}};
}

bool is_color_scheme_setting(std::string_view name_space, std::string_view key) {
  return name_space == "org.freedesktop.appearance" && key == "color-scheme";
}

DesktopSignals::Buses DesktopSignals::default_buses() {
  return {[](sd_bus** bus) { return sd_bus_open_system(bus); }, [](sd_bus** bus) { return sd_bus_open_user(bus); }};
}

std::unique_ptr<DesktopSignals> DesktopSignals::start(EventLoopProxy proxy, const Buses& buses) {
  // The object goes on the heap first because the matches keep the address of its proxy_.
  std::unique_ptr<DesktopSignals> self(new DesktopSignals(std::move(proxy)));
  self->system_ = open_with_match(buses.system, "org.freedesktop.login1", "/org/freedesktop/login1",
                                  "org.freedesktop.login1.Manager", "PrepareForSleep", on_prepare_for_sleep,
                                  &self->proxy_);
  self->session_ = open_with_match(buses.session, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                   "org.freedesktop.portal.Settings", "SettingChanged", on_setting_changed,
                                   &self->proxy_);
  // With no bus there is nothing to hear: no thread starts, wake_ stays -1 and stop does nothing.
  if (!self->system_ && !self->session_) return self;
  self->wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (self->wake_ < 0) {
    logger()->warn("Listening for sleep and theme changes failed: {}", std::strerror(errno));
    return self;
  }
  // Started last, so the thread finds the buses and wake_ already set.
  self->listener_ = std::thread([raw = self.get()] { raw->listen(); });
  return self;
}

DesktopSignals::~DesktopSignals() {
  stop();
  sd_bus_flush_close_unref(system_);
  sd_bus_flush_close_unref(session_);
}

void DesktopSignals::stop() {
  if (listener_.joinable()) {
    // The flag must be set before the write: woken first, the listener could still read false and
    // go back to an endless poll.
    stopping_ = true;
    const std::uint64_t one = 1;
    (void)!write(wake_, &one, sizeof one);
    listener_.join();
  }
  if (wake_ >= 0) {
    close(wake_);
    wake_ = -1;
  }
}

void DesktopSignals::listen() {
  // Linux allows 15 characters in a thread name, and this one has exactly 15; a longer one would
  // be refused.
  pthread_setname_np(pthread_self(), "Desktop signals");
  // Local copies: clearing an entry below stops the listening, while the members still hold the
  // bus for the destructor to close.
  sd_bus* buses[2] = {system_, session_};
  while (!stopping_) {
    for (sd_bus* bus : buses) drain(bus);
    // poll skips negative descriptors, so a missing bus keeps its slot and fds[i + 1] stays paired
    // with buses[i].
    pollfd fds[3] = {{wake_, POLLIN, 0}, {-1, 0, 0}, {-1, 0, 0}};
    for (int i = 0; i < 2; ++i) {
      if (!buses[i]) continue;
      fds[i + 1].fd = sd_bus_get_fd(buses[i]);
      fds[i + 1].events = static_cast<short>(sd_bus_get_events(buses[i]));
    }
    if (poll(fds, 3, -1) < 0 && errno != EINTR) {
      logger()->warn("Listening for sleep and theme changes ended: {}", std::strerror(errno));
      return;
    }
    if (fds[0].revents & POLLIN) {
      std::uint64_t count;
      (void)!read(wake_, &count, sizeof count);
    }
    // A bus the daemon closed is let go of, so that its descriptor does not spin the poll.
    for (int i = 0; i < 2; ++i) {
      if (buses[i] && (fds[i + 1].revents & (POLLHUP | POLLERR))) {
        // Signals that arrived before the hang-up are still handled.
        drain(buses[i]);
        buses[i] = nullptr;
      }
    }
  }
}

}  // namespace kivoui::windowing::native
