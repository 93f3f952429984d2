// Sleep, resume and colour-scheme changes of the desktop, heard on D-Bus by one thread of their
// own and handed to the UI thread as user events:
//   - logind's PrepareForSleep on the system bus: true is AboutToSleep, false ResumedFromSleep;
//   - the desktop portal's SettingChanged for "org.freedesktop.appearance" "color-scheme" on the
//     session bus: SystemThemeChanged (the delegate reads the new value when asked).
// Signals are matched on their well-known sender, so only the owner of logind's or the portal's
// bus name can raise them. A bus that cannot be opened is left out: no events from it, no error.
//
// Threads: `start` and `stop` on the UI thread; the listener only posts through the proxy.
#pragma once

#include <systemd/sd-bus.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "windowing/native/event_loop_proxy.h"

namespace kivoui::windowing::native {

// The user event of a PrepareForSleep value.
CustomEvent sleep_event(bool about_to_sleep);
// Whether a SettingChanged signal names the colour scheme.
bool is_color_scheme_setting(std::string_view name_space, std::string_view key);

class DesktopSignals {
 public:
  // Opens one bus into its argument; a negative errno when there is none.
  using BusOpener = std::function<int(sd_bus**)>;
  struct Buses {
    BusOpener system;
    BusOpener session;
  };
  // The machine's system bus and the user's session bus.
  static Buses default_buses();

  // Opens the buses, adds the matches and starts listening. Never fails: a missing bus only
  // means that its signals never arrive.
  static std::unique_ptr<DesktopSignals> start(EventLoopProxy proxy, const Buses& buses = default_buses());
  ~DesktopSignals();
  DesktopSignals(const DesktopSignals&) = delete;
  DesktopSignals& operator=(const DesktopSignals&) = delete;

  // Whether each bus was opened and its match added.
  bool hears_sleep() const { return system_ != nullptr; }
  bool hears_theme() const { return session_ != nullptr; }
  // Ends the listener and waits for it; safe to call twice.
  void stop();

 private:
  explicit DesktopSignals(EventLoopProxy proxy) : proxy_(std::move(proxy)) {}
  void listen();

  EventLoopProxy proxy_;
  sd_bus* system_ = nullptr;
  sd_bus* session_ = nullptr;
  int wake_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread listener_;
};

}  // namespace kivoui::windowing::native
