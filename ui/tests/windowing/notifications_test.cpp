// Desktop notifications against a notification server of our own on a private session bus.
#include <gtest/gtest.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "captured_log.h"
#include "platform/open_url.h"
#include "windowing/native/notifications.h"
#include "windowing/native/platform_delegate.h"
#include "windowing/private_bus.h"
#include "windowing/window_harness.h"

namespace kivoui::windowing::native {
namespace {

using testing::PrivateBus;
using testing::ScopedEnv;

// Each & of the input is escaped exactly once. If & were replaced after the other characters, <
// would end up as &amp;lt;.
TEST(NotificationsTest, BodiesAreEscapedForServersThatRenderMarkup) {
  EXPECT_EQ(escape_notification_markup("make <all> && echo \"done\" 'ok'"),
            "make &lt;all&gt; &amp;&amp; echo &quot;done&quot; &apos;ok&apos;");
  EXPECT_EQ(escape_notification_markup("plain"), "plain");
}

// Runs on a thread of its own: run() owns the connection, and notify() is called from inside its
// sd_bus_process(). The test's driver reads the texts under the mutex and talks to the loop
// through the two atomics.
struct FakeServer {
  std::mutex mutex;
  std::string summary, body;
  std::atomic<bool> ready{false}, stop{false};

  // Static because the vtable takes a plain function pointer; data is the this pointer handed over
  // at registration.
  static int notify(sd_bus_message* m, void* data, sd_bus_error*) {
    auto* self = static_cast<FakeServer*>(data);
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    std::uint32_t replaces = 0;
    // Reads just the first five of the call's arguments; the actions, hints and timeout are left
    // unread. The strings point into the message, so they are copied below.
    sd_bus_message_read(m, "susss", &app, &replaces, &icon, &summary, &body);
    {
      std::lock_guard lock(self->mutex);
      self->summary = summary;
      self->body = body;
    }
    // The reply with id 7 is sent before the click signal that carries the same 7, so the sender
    // can know the id by the time the click names it.
    const int r = sd_bus_reply_method_return(m, "u", 7u);
    // The user clicks it at once.
    sd_bus_emit_signal(sd_bus_message_get_bus(m), "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                       "ActionInvoked", "us", 7u, "default");
    return r;
  }

  void run() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return;
    // Static because sd-bus keeps the pointer and reads the table for as long as the object is
    // registered.
    static const sd_bus_vtable vtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", &FakeServer::notify, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END};
    sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications", vtable,
                             this);
    sd_bus_request_name(bus, "org.freedesktop.Notifications", 0);
    // Set after the object is registered and the name requested, since the test sends its
    // notification once it sees this flag.
    ready = true;
    while (!stop) {
      while (sd_bus_process(bus, nullptr) > 0) {
      }
      // Waits at most 50000 microseconds, so the loop looks at stop about every 50 ms even when no
      // message comes.
      sd_bus_wait(bus, 50000);
    }
    sd_bus_flush_close_unref(bus);
  }
};

// The click comes back to the sender on the UI thread, once.
TEST(NotificationsTest, ANotificationReachesTheServerWithItsBodyEscapedAndItsClickComesBack) {
  testing::WindowHarness h;
  if (!h.start()) GTEST_SKIP() << "no X server could be started";
  PrivateBus bus;
  if (!bus.start()) GTEST_SKIP() << "no dbus-daemon";
  FakeServer server;
  std::thread server_thread([&] { server.run(); });
  // Without this wait the notification could be sent before its receiver owns the name.
  ASSERT_TRUE(testing::wait_until([&] { return server.ready.load(); }));

  std::atomic<bool> failed{false};
  std::atomic<int> clicks{0};
  std::atomic<bool> clicked_on_ui{false};
  const auto ui_thread = std::this_thread::get_id();
  h.run([&] {
    (void)h.platform->proxy().post(CustomEvent{CustomEvent::UpdateUIApp{[&](core::AppContext& cx) {
      platform::NotificationInfo info{{"Build finished", "make <all> && done", std::nullopt},
                                      [&](std::string, core::AppContext&) { failed = true; }};
      info.on_click = [&](core::AppContext&) {
        // Stored before the count goes up, so whoever sees a click counted also sees which thread
        // it came on.
        clicked_on_ui = std::this_thread::get_id() == ui_thread;
        ++clicks;
      };
      cx.platform().send_notification(WindowId{1}, std::move(info));
    }}});
    // The summary is expected as it was given, while the body arrives escaped.
    EXPECT_TRUE(testing::wait_until([&] {
      std::lock_guard lock(server.mutex);
      return server.body == "make &lt;all&gt; &amp;&amp; done" && server.summary == "Build finished";
    }));
    EXPECT_TRUE(testing::wait_until([&] { return clicks.load() == 1; }));
  }, {}, false);
  EXPECT_FALSE(failed);
  EXPECT_TRUE(clicked_on_ui);
  // Looked at again after the run: the wait above ends at the first click, and a second call for
  // the same click would show here as 2.
  EXPECT_EQ(clicks.load(), 1);
  server.stop = true;
  server_thread.join();
}

TEST(NotificationsTest, WithoutASessionBusTheErrorCallbackRunsOnTheUiThread) {
  testing::WindowHarness h;
  if (!h.start()) GTEST_SKIP() << "no X server could be started";
  // No socket exists at this path, so connecting to the session bus fails. The setting has to stay
  // in force until h.run() has returned.
  ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kivo-bus");
  const auto ui_thread = std::this_thread::get_id();
  std::atomic<bool> on_ui{false};
  std::mutex mutex;
  std::string error;
  h.run([&] {
    (void)h.platform->proxy().post(CustomEvent{CustomEvent::UpdateUIApp{[&](core::AppContext& cx) {
      cx.platform().send_notification(WindowId{1}, {{"title", "body", std::nullopt}, [&](std::string e, core::AppContext&) {
                                                      std::lock_guard lock(mutex);
                                                      error = std::move(e);
                                                      // Set under the same lock as the error text, so once
                                                      // the driver sees a text this flag is settled too.
                                                      on_ui = std::this_thread::get_id() == ui_thread;
                                                    }});
    }}});
    EXPECT_TRUE(testing::wait_until([&] {
      std::lock_guard lock(mutex);
      return !error.empty();
    }));
  }, {}, false);
  EXPECT_TRUE(on_ui);
}

// A callback that must not come cannot be waited for. Instead a second task posted after the
// request marks the point by which the request has been dealt with.
TEST(NotificationsTest, APermissionRequestNeverCallsItsCallback) {
  testing::WindowHarness h;
  if (!h.start()) GTEST_SKIP() << "no X server could be started";
  std::atomic<bool> asked{false}, answered{false}, later{false};
  h.run([&] {
    (void)h.platform->proxy().post(CustomEvent{CustomEvent::UpdateUIApp{[&](core::AppContext& cx) {
      cx.platform().request_notification_permissions([&](bool, core::AppContext&) { answered = true; });
      asked = true;
    }}});
    ASSERT_TRUE(testing::wait_until([&] { return asked.load(); }));
    // Handled after the request, which was posted first.
    (void)h.platform->proxy().post(CustomEvent{CustomEvent::UpdateUIApp{[&](core::AppContext&) { later = true; }}});
    ASSERT_TRUE(testing::wait_until([&] { return later.load(); }));
  }, {}, false);
  // Read after the run has ended, so an answer that came late but during the run would count as
  // well.
  EXPECT_FALSE(answered);
}

TEST(PlatformDelegateTest, TheSystemThemeIsDarkWhenTheDesktopDoesNotSay) {
  kivoui::testing::captured_log();
  ScopedEnv no_bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kivo-bus");
  // The second argument picks the variant that asks the desktop; true would give the integration
  // variant with its in-memory clipboard.
  PlatformDelegate delegate(EventLoopProxy(0), false);
  // The failure to reach the bus does not come back to the caller: it gets Dark, and the reason
  // goes to the log.
  EXPECT_EQ(delegate.system_theme(), platform::SystemTheme::Dark);
  EXPECT_TRUE(kivoui::testing::logged("Unable to fetch the desktop's color scheme: "));
}

TEST(PlatformDelegateTest, PathsWithControlCharactersAreNotOpened) {
  // An empty path is refused too, though it has no control character.
  EXPECT_FALSE(platform::open_path_on_desktop(""));
  EXPECT_FALSE(platform::open_path_on_desktop("/tmp/a\nb"));
}

}  // namespace
}  // namespace kivoui::windowing::native
