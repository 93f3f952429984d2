/*
 * Drives the application's lifecycle handlers in an App with a test platform and test windows:
 * received URLs, closing and quitting, sleep, loss of focus, connectivity, and reading the stored
 * user. Handlers are called either directly or through the set that make_callbacks returns, and
 * state is reached inside app.update and app.read. What they did is then read from the open
 * windows, the platform's count of quit requests, the saved state file or a model. Consequences
 * that are put off until later appear only after app.run_until_idle.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app_services/crash_recovery.h"
#include "app_services/uri/uri.h"
#include "auth/stored_user.h"
#include "core/app.h"
#include "core/app_context_impl.h"
#include "elements/empty.h"
#include "lib/lifecycle.h"
#include "pane_group/pane.h"
#include "quit_warning/quit_warning.h"
#include "settings/general_settings.h"
#include "workspace/global_actions.h"
#include "workspace/network_status.h"
#include "workspace/workspace.h"
#include "root_view/root_view.h"
#include "root_view/saved_state.h"
#include "platform/test_window.h"
#include "secure_storage/registration.h"
#include "settings/register_all.h"
#include "user_preferences/json_file.h"
#include "user_preferences/registration.h"
#include "voice/voice_input.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

struct LifecycleTest : testing::Test {
  // Not owned: it points into the platform that is handed to app. It has to be declared before
  // app, whose initialiser fills it in; declared after, its own nullptr initialiser would run
  // later and wipe the pointer.
  kivoui::platform::TestPlatformServices* services = nullptr;
  kivoui::core::App app{[this] {
    kivoui::core::AppOptions options;
    auto platform = std::make_unique<kivoui::platform::TestPlatformServices>();
    // Taken before the move below, after which the local pointer is empty.
    services = platform.get();
    options.platform = std::move(platform);
    options.window_system = std::make_unique<kivoui::platform::TestWindowSystem>();
    return options;
  }()};
  fs::path preferences = fs::temp_directory_path() / ("kivo-lifecycle-" + std::to_string(::getpid()) + ".json");
  void SetUp() override {
    kivo_core::channel::ChannelState::init(kivo_core::channel::build_config());
    app.update([&](kivoui::core::AppContext& cx) {
      // The root view paints the chosen theme's background.
      kivoui_extras::user_preferences::register_user_preferences(
          std::make_unique<kivoui_extras::user_preferences::JsonFileUserPreferences>(preferences), cx);
      settings::register_all(cx);
      root_view::register_actions(cx);
      cx.add_singleton_model<crash_recovery::CrashRecovery>([](auto&) { return crash_recovery::CrashRecovery(std::nullopt); });
    });
  }
  // If a test wrote no preferences there is no file, and remove simply returns false.
  void TearDown() override { fs::remove(preferences); }
};

TEST_F(LifecycleTest, ReceivedUrlsSkipTheUnparsableAndDispatchTheRest) {
  app.update([](kivoui::core::AppContext& cx) {
    // The bad text comes first, so giving up at the first failure would leave no window open. The
    // one window counted below belongs to the second entry.
    lifecycle::on_urls_received(cx, {"not a url", "kivo://home/desktop_redirect"});
  });
  EXPECT_EQ(app.read([](const kivoui::core::AppContext& cx) { return cx.window_ids().size(); }), 1u);
}

TEST_F(LifecycleTest, ClosingTheOnlyWindowQuitsAndAnotherJustCloses) {
  // True means the handler took the request over, by quitting or by asking, and the window must
  // not just be closed. False leaves the closing to the caller; the handler does not close the
  // window itself.
  auto close = [&](kivoui::WindowId window) {
    return app.update([&](kivoui::core::AppContext& cx) { return lifecycle::on_close_window_requested(cx, window, false); });
  };
  auto first = app.update([](kivoui::core::AppContext& cx) { return root_view::open_new_window(cx, std::nullopt); });
  EXPECT_TRUE(close(first));
  // The test platform only counts the request, so the app goes on and the first window is still
  // open for the second half.
  EXPECT_EQ(services->quit_requests, 1);
  app.update([](kivoui::core::AppContext& cx) { root_view::open_new_window(cx, "/tmp"); });
  // There are two windows now, so the same window may simply close and the quit count stays at 1.
  EXPECT_FALSE(close(first));
  EXPECT_EQ(services->quit_requests, 1);
  app.update([](kivoui::core::AppContext& cx) { lifecycle::on_will_terminate(cx); });
}

// A quit saves every window before the first closes; the closes that follow leave that alone.
TEST_F(LifecycleTest, QuittingKeepsEveryWindowForTheNextStart) {
  // XDG_STATE_HOME is pointed at a folder of this process, so the test neither reads nor
  // overwrites the saved windows of the user who runs it.
  const fs::path state_home = fs::temp_directory_path() / ("kivo-lifecycle-state-" + std::to_string(::getpid()));
  ::setenv("XDG_STATE_HOME", state_home.c_str(), 1);
  auto callbacks = lifecycle::make_callbacks(false);
  app.update([&](kivoui::core::AppContext& cx) {
    root_view::open_new_window(cx, std::nullopt);
    root_view::open_new_window(cx, "/tmp");
    // Nothing is running, so the quit is not held back, and both windows are saved during this
    // call.
    EXPECT_FALSE(callbacks.quit_requested(cx));
    // Plays the platform's part after an accepted quit. If each close saved again, the file would
    // lose one window after the other and end without the two expected below.
    for (kivoui::WindowId window : cx.window_ids()) {
      cx.close_window(window);
      callbacks.window_closed(cx, std::nullopt);
    }
  });
  // Lets postponed work finish before the file is read, so a late save that dropped the windows
  // would be noticed.
  app.run_until_idle();
  const auto saved = root_view::read_saved_state(root_view::saved_state_path());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->windows.size(), 2u);
  app.update([](kivoui::core::AppContext& cx) { lifecycle::on_will_terminate(cx); });
  ::unsetenv("XDG_STATE_HOME");
  fs::remove_all(state_home);
}

// Before the machine sleeps the windows are written at once, even right after another write.
TEST_F(LifecycleTest, GoingToSleepWritesTheWindowsAtOnce) {
  const fs::path state_home = fs::temp_directory_path() / ("kivo-lifecycle-sleep-" + std::to_string(::getpid()));
  ::setenv("XDG_STATE_HOME", state_home.c_str(), 1);
  auto callbacks = lifecycle::make_callbacks(false);
  app.update([&](kivoui::core::AppContext& cx) {
    root_view::open_new_window(cx, std::nullopt);
    // Writes the state while there is only one window. The second one opens right after it, so the
    // file is out of date when the sleep callback comes.
    workspace::save_app_state_now(cx);
    root_view::open_new_window(cx, "/tmp");
    callbacks.about_to_sleep(cx);
  });
  // Read without running the app until idle: a write that was merely scheduled would still show
  // one window here.
  const auto saved = root_view::read_saved_state(root_view::saved_state_path());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->windows.size(), 2u);
  app.update([](kivoui::core::AppContext& cx) { lifecycle::on_will_terminate(cx); });
  ::unsetenv("XDG_STATE_HOME");
  fs::remove_all(state_home);
}

// A pane content whose command count the test sets.
class BusyContent final : public pane_group::ViewPaneContent {
 public:
  BusyContent(kivoui::core::AnyViewHandle view, std::shared_ptr<std::uint32_t> running)
      : ViewPaneContent(pane_group::PaneType::Terminal, std::move(view), "busy",
                        pane_group::TerminalPaneSnapshot{"busy", std::nullopt, std::nullopt, true, false}),
        running_(std::move(running)) {}
  // Reads the shared number at each call, so a change made through the pointer counts from the
  // next question on.
  std::uint32_t running_processes(const kivoui::core::AppContext&) const override { return *running_; }

 private:
  std::shared_ptr<std::uint32_t> running_;
};

// Draws nothing; it exists because a pane content needs a view handle.
class Blank final : public kivoui::core::View {
 public:
  std::string_view ui_name() const override { return "Blank"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext&) const override {
    return std::make_unique<kivoui::elements::Empty>();
  }
};

TEST_F(LifecycleTest, QuittingOrClosingAWindowWhileCommandsRunAsksFirst) {
  using kivoui::core::AppContext;
  // Each new window's pane runs as many commands as `next` says when it opens.
  auto next = std::make_shared<std::uint32_t>(0);
  // Installed before the first window opens, so the panes of all windows below come from this
  // factory.
  app.update([&](AppContext& cx) {
    // next is captured by value, so the factory keeps the number alive for as long as it is
    // installed.
    pane_group::set_terminal_pane_factory(cx, [next](const pane_group::TerminalPaneRequest&, kivoui::core::ViewContext& gcx) {
      auto view = gcx.app.add_view<Blank>(gcx.window_id(), [](auto&) { return Blank(); });
      // Each pane gets its own copy of the current number. Sharing next itself would make all
      // three panes report 2 after the last open.
      return std::make_unique<BusyContent>(std::move(view).into_any(), std::make_shared<std::uint32_t>(*next));
    });
  });
  auto open = [&](std::uint32_t running) {
    *next = running;
    return app.update([](AppContext& cx) { return root_view::open_new_window(cx, std::nullopt); });
  };
  // Walks from the window's root view to its workspace and the warning there, and gives null when
  // none is shown. The pointer is good only while that dialog exists, so it is fetched anew after
  // each answer.
  auto dialog = [&](kivoui::WindowId window) -> const quit_warning::QuitWarningDialog* {
    return app.read([&](const AppContext& cx) -> const quit_warning::QuitWarningDialog* {
      auto root = cx.root_view_id(window);
      auto handle = cx.view_handle<root_view::RootView>(window, *root);
      const auto& warning = cx.read_view(cx.read_view(*handle).workspace()).close_warning();
      return warning ? &cx.read_view(*warning) : nullptr;
    });
  };
  // The warning is dereferenced without a check, so a dialog has to be open in that window.
  auto answer = [&](kivoui::WindowId window, quit_warning::QuitWarningAnswer a) {
    app.update([&](AppContext& cx) {
      auto root = cx.root_view_id(window);
      auto handle = cx.view_handle<root_view::RootView>(window, *root);
      auto warning = *cx.read_view(cx.read_view(*handle).workspace()).close_warning();
      cx.update_view(warning, [&](quit_warning::QuitWarningDialog& d, kivoui::core::ViewContext& dcx) { d.answer(a, dcx); });
    });
    // Removing the dialog and closing the window may follow later, so they are given time before
    // the caller checks.
    app.run_until_idle();
  };
  auto close = [&](kivoui::WindowId w) {
    return app.update([&](AppContext& cx) { return lifecycle::on_close_window_requested(cx, w, false); });
  };
  auto quit = [&](bool integration = false) {
    return app.update([&](AppContext& cx) { return lifecycle::on_quit_requested(cx, integration); });
  };
  auto windows = [&] { return app.read([](const AppContext& cx) { return cx.window_ids().size(); }); };

  // Three windows with 0, 1 and 2 running commands. The third is not kept by name, as it is only
  // needed for the totals and for the quit question.
  auto idle = open(0);
  auto busy = open(1);
  open(2);
  auto summary = app.read([&](const AppContext& cx) {
    return lifecycle::summarize(cx, cx.window_ids(), quit_warning::QuitWarningScope::App);
  });
  // 0 + 1 + 2 commands. All three windows are passed in, but only the two where something runs are
  // counted, and their tabs likewise.
  EXPECT_EQ(summary.running_processes, 3u);
  EXPECT_EQ(summary.windows, 2u);
  EXPECT_EQ(summary.tabs, 2u);

  // A window where nothing runs closes unasked; one where something runs asks, and Cancel keeps it.
  EXPECT_FALSE(close(idle));
  EXPECT_EQ(dialog(idle), nullptr);
  // The close is held back and a dialog opens in that same window; with a single command its text
  // says "1 process".
  EXPECT_TRUE(close(busy));
  ASSERT_NE(dialog(busy), nullptr);
  EXPECT_EQ(dialog(busy)->title_text(), "Close window?");
  EXPECT_EQ(dialog(busy)->body_text(), "You have 1 process running in this window.");
  answer(busy, quit_warning::QuitWarningAnswer::Cancel);
  EXPECT_EQ(dialog(busy), nullptr);
  // Still three: Cancel kept the busy window, and the idle one was only allowed to close, which
  // nobody did here.
  EXPECT_EQ(windows(), 3u);
  // Yes closes that window, and only it.
  EXPECT_TRUE(close(busy));
  answer(busy, quit_warning::QuitWarningAnswer::Confirm);
  EXPECT_EQ(windows(), 2u);
  // Two windows are left, so closing this one did not turn into a quit.
  EXPECT_EQ(services->quit_requests, 0);

  // Quitting asks about everything that runs; Yes quits without asking again.
  EXPECT_FALSE(quit(true));  // integration runs never ask
  // The quit is held back until the question is answered.
  EXPECT_TRUE(quit());
  // The question belongs to the whole app and appears in one of the windows. The test does not
  // rely on which one, so it looks through all of them.
  auto shown = app.read([](const AppContext& cx) { return cx.window_ids(); });
  const quit_warning::QuitWarningDialog* asked = nullptr;
  kivoui::WindowId asked_in = shown.front();
  for (auto w : shown) {
    // An assignment on purpose: it keeps the dialog that was found and ends the search at the
    // first one.
    if ((asked = dialog(w))) {
      asked_in = w;
      break;
    }
  }
  ASSERT_NE(asked, nullptr);
  EXPECT_EQ(asked->title_text(), "Quit Kivo?");
  // The window with one command is gone and the idle one adds nothing, which leaves the 2 of the
  // third window. The text speaks of no window, since the scope is the app.
  EXPECT_EQ(asked->body_text(), "You have 2 processes running.");
  answer(asked_in, quit_warning::QuitWarningAnswer::Confirm);
  EXPECT_EQ(services->quit_requests, 1);
  // Two commands are still running, yet the quit is let through: the confirmed answer is
  // remembered. Otherwise the quit that follows the Yes would ask again.
  EXPECT_FALSE(quit());
  app.update([](AppContext& cx) { lifecycle::on_will_terminate(cx); });
}

TEST_F(LifecycleTest, TheStoredUserIsReadBackOrReportsWhyNot) {
  auto dir = fs::temp_directory_path() / ("kivo-user-" + std::to_string(::getpid()));
  app.update([&](kivoui::core::AppContext& cx) { kivoui_extras::secure_storage::register_secure_storage("test.kivo.User", dir, cx); });
  auto load = [&] { return app.read([](const kivoui::core::AppContext& cx) { return auth::load_stored_user(cx); }); };
  // Nothing has been stored yet, which is reported as an error of the storage and not as an empty
  // user.
  auto missing = load();
  ASSERT_FALSE(missing);
  EXPECT_TRUE(std::holds_alternative<auth::credentials_store_error::SecureStorageError>(missing.error()));
  // The reference return type is spelled out because a plain lambda would deduce a value and try
  // to copy the storage.
  auto& storage = app.read([](const kivoui::core::AppContext& cx) -> kivoui_extras::secure_storage::SecureStorage& {
    return kivoui_extras::secure_storage::get(cx);
  });
  // Valid JSON, but a list where a user object is expected, so it is the decoding that fails and
  // not the storage.
  ASSERT_TRUE(storage.write(auth::stored_user_item, "[1, 2]"));
  EXPECT_TRUE(std::holds_alternative<auth::credentials_store_error::SerializationError>(load().error()));
  ASSERT_TRUE(storage.write(auth::stored_user_item, R"({"id": "u1"})"));
  EXPECT_EQ(load().value()["id"], "u1");
  (void)storage.remove(auth::stored_user_item);
  fs::remove_all(dir);
}

// A microphone that opens and stays silent.
struct SilentMicrophone : kivoui::voice::AudioHost {
  std::unique_ptr<kivoui::voice::CaptureDevice> default_input_device() override {
    struct Device : kivoui::voice::CaptureDevice {
      std::expected<kivoui::voice::InputConfig, std::string> default_input_config() override { return kivoui::voice::InputConfig{}; }
      // The callbacks are dropped, so neither samples nor errors ever arrive, and a capture that
      // was started goes on until something stops it.
      std::expected<std::unique_ptr<kivoui::voice::CaptureStream>, std::string> build_input_stream(
          const kivoui::voice::StreamConfig&, kivoui::voice::DataCallback, kivoui::voice::ErrorCallback,
          std::chrono::seconds) override {
        struct Stream : kivoui::voice::CaptureStream {
          std::expected<void, std::string> play() override { return {}; }
          std::expected<void, std::string> pause() override { return {}; }
        };
        return std::make_unique<Stream>();
      }
    };
    return std::make_unique<Device>();
  }
};

// A model of its own, because the subscription below is made through a model's context.
struct VoiceEvents {
  int aborted = 0;
};

// The application losing the focus stops a capture; without one it changes nothing.
TEST_F(LifecycleTest, LosingTheFocusStopsAVoiceCaptureAndOtherwiseChangesNothing) {
  using kivoui::core::AppContext;
  using kivoui::voice::VoiceInput;
  using kivoui::voice::VoiceInputEvent;
  auto callbacks = lifecycle::make_callbacks(false);
  // Called in four situations: with no voice input registered, with one that is idle, during a
  // capture, and after that capture was stopped.
  const auto abort = [&] { app.update([&](AppContext& cx) { callbacks.focus_lost(cx); }); };
  abort();  // no voice input at all
  // Registered only now, because the call above has to find no voice input at all.
  auto events = app.update([](AppContext& cx) {
    cx.add_singleton_model<VoiceInput>([](auto&) { return VoiceInput(std::make_unique<SilentMicrophone>()); });
    auto events = cx.add_model<VoiceEvents>([](auto&) { return VoiceEvents{}; });
    cx.update_model(events, [&](VoiceEvents&, kivoui::core::ModelContext<VoiceEvents>& ec) {
      ec.subscribe<VoiceInputEvent>(cx.get_singleton_model<VoiceInput>(), [](VoiceEvents& e, const VoiceInputEvent& event, auto&) {
        // Other voice events, such as those of a normal start, are left out of the count.
        if (std::holds_alternative<VoiceInputEvent::Aborted>(event.value)) ++e.aborted;
      });
    });
    return events;
  });
  const auto listening = [&] {
    return app.read([](const AppContext& cx) { return cx.read_model(cx.get_singleton_model<VoiceInput>()).is_listening(); });
  };
  const auto aborted = [&] { return app.read([&](const AppContext& cx) { return cx.read_model(events).aborted; }); };
  abort();  // not listening
  EXPECT_EQ(aborted(), 0);

  app.update([](AppContext& cx) {
    cx.update_model(cx.get_singleton_model<VoiceInput>(), [](VoiceInput& voice, kivoui::core::ModelContext<VoiceInput>& vc) {
      // A failed ASSERT leaves only this lambda; the listening check after it is what stops the
      // test.
      ASSERT_TRUE(voice.start(vc, {}));
    });
  });
  ASSERT_TRUE(listening());
  abort();
  EXPECT_FALSE(listening());
  // Exactly one event for one capture; the next loss of focus finds nothing to stop and adds none.
  EXPECT_EQ(aborted(), 1);
  abort();
  EXPECT_EQ(aborted(), 1);
}

TEST_F(LifecycleTest, ConnectivityChangesReachTheNetworkStatus) {
  using kivoui::core::AppContext;
  auto callbacks = lifecycle::make_callbacks(false);
  const auto online = [&] { return app.read([](const AppContext& cx) { return workspace::NetworkStatus::online(cx); }); };
  // The status starts as online before anything is reported. That is why the first reported change
  // is to offline: reporting online first would prove nothing.
  ASSERT_TRUE(online());
  app.update([&](AppContext& cx) { callbacks.connectivity_changed(cx, false); });
  EXPECT_FALSE(online());
  app.update([&](AppContext& cx) { callbacks.connectivity_changed(cx, true); });
  EXPECT_TRUE(online());
}

}  // namespace
}  // namespace kivo
