// Sleep, resume and colour-scheme signals from peers on a private bus: logind's and the portal's
// names are owned by the test, and an impostor without them is not heard.
#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <atomic>
#include <string>
#include <vector>

#include "windowing/native/desktop_signals.h"
#include "windowing/private_bus.h"
#include "windowing/window_harness.h"

namespace kivoui::windowing::native {
namespace {

using testing::PrivateBus;

// One connection to the private bus that may own names and emits signals.
class Peer {
 public:
  // Opens the bus that the environment names as the user's, which is the private one while a
  // PrivateBus is running. If that fails, bus_ stays null and ok() returns false. Without names
  // the peer is an ordinary connection, as the impostor is.
  explicit Peer(const std::vector<const char*>& names = {}) {
    if (sd_bus_open_user(&bus_) < 0) return;
    // With flags of 0 the request fails when another connection already owns the name, so two
    // peers cannot hold the same name at once.
    for (const char* name : names) EXPECT_GE(sd_bus_request_name(bus_, name, 0), 0) << name;
  }
  // Sends what is still queued before closing, and accepts the null pointer of a failed open.
  ~Peer() { sd_bus_flush_close_unref(bus_); }
  bool ok() const { return bus_ != nullptr; }

  void prepare_for_sleep(bool sleeping) {
    // For the type b sd-bus reads an int from the variable arguments, hence the cast.
    EXPECT_GE(sd_bus_emit_signal(bus_, "/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
                                 "b", static_cast<int>(sleeping)),
              0);
    settle();
  }
  void setting_changed(const char* name_space, const char* key) {
    // The signature ssv takes two strings and then a variant, which is passed as its own signature
    // u followed by the value. The value is the same for each call; the tests vary just the key.
    EXPECT_GE(sd_bus_emit_signal(bus_, "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings",
                                 "SettingChanged", "ssv", name_space, key, "u", 1u),
              0);
    settle();
  }

 private:
  // A round trip to the daemon: what was sent before has been routed when it returns.
  void settle() {
    sd_bus_flush(bus_);
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // GetId changes nothing and is answered by the daemon itself. Waiting for the answer also
    // keeps signals of different peers in the order of the calls in the test. The result is not
    // needed: after a failure reply stays null, which the unref accepts.
    sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", &error,
                       &reply, "");
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
  }
  sd_bus* bus_ = nullptr;
};

// Turns the waiting events into their debug texts, so a test can compare whole sequences as
// strings.
std::vector<std::string> drained(const EventLoopProxy& proxy) {
  std::vector<std::string> out;
  for (const CustomEvent& e : proxy.take_events()) out.push_back(debug(e));
  return out;
}

TEST(DesktopSignalsTest, TheOwnersOfLogindsAndThePortalsNamesRaiseSleepResumeAndThemeEvents) {
  PrivateBus bus;
  if (!bus.start()) GTEST_SKIP() << "no dbus-daemon";
  EventLoopProxy proxy(0);
  // Used for both buses, so the sleep signals, which logind sends on the system bus, and the
  // portal's signals all travel over the one private daemon.
  auto open_private = [](sd_bus** b) { return sd_bus_open_user(b); };
  auto signals = DesktopSignals::start(proxy, {open_private, open_private});
  // Checked before a peer sends anything, since D-Bus does not keep a signal for someone who
  // subscribes later.
  ASSERT_TRUE(signals->hears_sleep());
  ASSERT_TRUE(signals->hears_theme());

  Peer impostor;
  // The names are taken after the listener has started, so the listener has to notice who owns
  // them now and cannot rely on an owner found at its start.
  Peer desktop({"org.freedesktop.login1", "org.freedesktop.portal.Desktop"});
  ASSERT_TRUE(impostor.ok() && desktop.ok());
  // The impostor sends first, with the same paths, interfaces and members. If it were heard, its
  // events would stand at the front of the list and the exact comparison would fail.
  impostor.prepare_for_sleep(true);
  impostor.setting_changed("org.freedesktop.appearance", "color-scheme");
  desktop.prepare_for_sleep(true);
  desktop.prepare_for_sleep(false);
  // The right namespace with another key must raise nothing, so the desktop's four signals give
  // three events.
  desktop.setting_changed("org.freedesktop.appearance", "accent-color");
  desktop.setting_changed("org.freedesktop.appearance", "color-scheme");

  std::vector<std::string> events;
  EXPECT_TRUE(testing::wait_until([&] {
    // Events are collected over several polls, because one poll may catch just some of them.
    for (auto& e : drained(proxy)) events.push_back(std::move(e));
    return events.size() >= 3;
  }));
  // Drained once more after stopping, so that a surplus event that came late also shows in the
  // comparison.
  signals->stop();
  for (auto& e : drained(proxy)) events.push_back(std::move(e));
  EXPECT_EQ(events, (std::vector<std::string>{"AboutToSleep", "ResumedFromSleep", "SystemThemeChanged"}));
}

TEST(DesktopSignalsTest, WithoutBusesNothingIsHeardAndStoppingIsQuiet) {
  // Fails as sd-bus does, with a negative errno. start() must still return an object whose methods
  // can be called.
  auto none = [](sd_bus**) { return -ENOENT; };
  auto signals = DesktopSignals::start(EventLoopProxy(0), {none, none});
  EXPECT_FALSE(signals->hears_sleep());
  EXPECT_FALSE(signals->hears_theme());
  signals->stop();
  // The second call checks that stopping an already stopped listener does no harm.
  signals->stop();
}

TEST(DesktopSignalsTest, TheRunningApplicationHearsSleepResumeAndThemeChangesOnItsUiThread) {
  testing::WindowHarness h;
  if (!h.start()) GTEST_SKIP() << "no X server could be started";
  PrivateBus bus;
  // The application opens its own buses here instead of being given functions for it, so the
  // private daemon has to stand in for the system bus as well.
  if (!bus.start(/*as_system_bus_too=*/true)) GTEST_SKIP() << "no dbus-daemon";
  const auto ui_thread = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<std::string> heard;
  auto record = [&](const char* what) {
    // The text pointer is captured by value because the parameter is gone by the time the callback
    // runs; the rest are locals that outlive h.run().
    return [&, what](core::AppContext&) {
      std::lock_guard lock(mutex);
      // A call on the wrong thread is recorded in place of its name, so the final comparison shows
      // which of the three it was.
      heard.push_back(std::this_thread::get_id() == ui_thread ? what : "off the UI thread");
    };
  };
  AppCallbacks callbacks;
  callbacks.about_to_sleep = record("about to sleep");
  callbacks.resumed_from_sleep = record("resumed");
  callbacks.system_theme_changed = record("theme");
  h.run(
      [&] {
        // The listener starts right after launch; a task that ran is one that came after it.
        std::atomic<bool> running{false};
        (void)h.platform->proxy().post(CustomEvent{CustomEvent::UpdateUIApp{[&](core::AppContext&) { running = true; }}});
        ASSERT_TRUE(testing::wait_until([&] { return running.load(); }));
        Peer desktop({"org.freedesktop.login1", "org.freedesktop.portal.Desktop"});
        desktop.prepare_for_sleep(true);
        desktop.prepare_for_sleep(false);
        desktop.setting_changed("org.freedesktop.appearance", "color-scheme");
        EXPECT_TRUE(testing::wait_until([&] {
          std::lock_guard lock(mutex);
          return heard.size() >= 3;
        }));
      },
      std::move(callbacks), false);
  EXPECT_EQ(heard, (std::vector<std::string>{"about to sleep", "resumed", "theme"}));
}

}  // namespace
}  // namespace kivoui::windowing::native
