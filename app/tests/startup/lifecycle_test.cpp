#include <gtest/gtest.h>

#include <filesystem>

#include "app_services/crash_recovery.h"
#include "app_services/uri/uri.h"
#include "auth/stored_user.h"
#include "core/app.h"
#include "core/app_context_impl.h"
#include "lib/lifecycle.h"
#include "root_view/root_view.h"
#include "platform/test_window.h"
#include "secure_storage/registration.h"
#include "settings/register_all.h"
#include "user_preferences/json_file.h"
#include "user_preferences/registration.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

struct LifecycleTest : testing::Test {
  kivoui::platform::TestPlatformServices* services = nullptr;
  kivoui::core::App app{[this] {
    kivoui::core::AppOptions options;
    auto platform = std::make_unique<kivoui::platform::TestPlatformServices>();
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
  void TearDown() override { fs::remove(preferences); }
};

TEST_F(LifecycleTest, ReceivedUrlsSkipTheUnparsableAndDispatchTheRest) {
  app.update([](kivoui::core::AppContext& cx) {
    lifecycle::on_urls_received(cx, {"not a url", "kivo://home/desktop_redirect"});
  });
  EXPECT_EQ(app.read([](const kivoui::core::AppContext& cx) { return cx.window_ids().size(); }), 1u);
}

TEST_F(LifecycleTest, ClosingTheOnlyWindowQuitsAndAnotherJustCloses) {
  auto close = [&](kivoui::WindowId window) {
    return app.update([&](kivoui::core::AppContext& cx) { return lifecycle::on_close_window_requested(cx, window, false); });
  };
  auto first = app.update([](kivoui::core::AppContext& cx) { return root_view::open_new_window(cx, std::nullopt); });
  EXPECT_TRUE(close(first));
  EXPECT_EQ(services->quit_requests, 1);
  app.update([](kivoui::core::AppContext& cx) { root_view::open_new_window(cx, "/tmp"); });
  EXPECT_FALSE(close(first));
  EXPECT_EQ(services->quit_requests, 1);
  app.update([](kivoui::core::AppContext& cx) { lifecycle::on_will_terminate(cx); });
}

TEST_F(LifecycleTest, TheStoredUserIsReadBackOrReportsWhyNot) {
  auto dir = fs::temp_directory_path() / ("kivo-user-" + std::to_string(::getpid()));
  app.update([&](kivoui::core::AppContext& cx) { kivoui_extras::secure_storage::register_secure_storage("test.kivo.User", dir, cx); });
  auto load = [&] { return app.read([](const kivoui::core::AppContext& cx) { return auth::load_stored_user(cx); }); };
  auto missing = load();
  ASSERT_FALSE(missing);
  EXPECT_TRUE(std::holds_alternative<auth::credentials_store_error::SecureStorageError>(missing.error()));
  auto& storage = app.read([](const kivoui::core::AppContext& cx) -> kivoui_extras::secure_storage::SecureStorage& {
    return kivoui_extras::secure_storage::get(cx);
  });
  ASSERT_TRUE(storage.write(auth::stored_user_item, "[1, 2]"));
  EXPECT_TRUE(std::holds_alternative<auth::credentials_store_error::SerializationError>(load().error()));
  ASSERT_TRUE(storage.write(auth::stored_user_item, R"({"id": "u1"})"));
  EXPECT_EQ(load().value()["id"], "u1");
  (void)storage.remove(auth::stored_user_item);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kivo
