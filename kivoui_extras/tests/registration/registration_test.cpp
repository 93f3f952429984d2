/*
 * Registers the singleton models in an app built on test platform services and checks that they
 * work through their getters. Calls that need a context go through the fixture's `update`. The
 * preference store comes before smart select, which reads and writes its setting there. Appearance
 * changes are followed both in the style source and in the events a listener model receives, and a
 * getter called without registration has to end the program.
 */
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "appearance/appearance_model.h"
#include "core/app.h"
#include "prompt_hint/prompt_hint.h"
#include "platform/test_window.h"
#include "secure_storage/registration.h"
#include "semantic_selection/semantic_selection_model.h"
#include "user_preferences/json_file.h"
#include "user_preferences/registration.h"

namespace kivoui_extras {
namespace {

namespace fs = std::filesystem;
using kivoui::core::AppContext;

// Gives each test a new app and a folder of its own, named by process id and test name so that
// parallel runs do not collide. The folder is only cleared here; the stores create it when they
// write.
class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("kivo-registration-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    kivoui::core::AppOptions options;
    options.platform = std::make_unique<kivoui::platform::TestPlatformServices>();
    options.window_system = std::make_unique<kivoui::platform::TestWindowSystem>();
    options.background_threads = 1;
    app_ = std::make_unique<kivoui::core::App>(std::move(options));
  }
  void TearDown() override {
    // The app goes first, so that the stores it owns are gone before their folder is removed.
    app_.reset();
    fs::remove_all(folder_);
  }
  template <class F>
  void update(F&& f) {
    app_->update(std::forward<F>(f));
  }

  fs::path folder_;
  std::unique_ptr<kivoui::core::App> app_;
};

TEST_F(RegistrationTest, StoresAreReachedThroughTheirSingletons) {
  update([&](AppContext& cx) {
    user_preferences::register_user_preferences(
        std::make_unique<user_preferences::JsonFileUserPreferences>(folder_ / "prefs.json"), cx);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");  // the file back-end
    secure_storage::register_secure_storage("dev.kivo.Kivo", folder_ / "data", cx);

    ASSERT_TRUE(user_preferences::get(cx).write_value("SmartSelect", "false").has_value());
    ASSERT_TRUE(secure_storage::get(cx).write("Token", "s3cret").has_value());
    EXPECT_EQ(*secure_storage::get(cx).read("Token"), "s3cret");
    // The file name joins the service name and the key with a dash; finding it shows that the file
    // back-end was used.
    EXPECT_TRUE(fs::exists(folder_ / "data" / "dev.kivo.Kivo-Token"));

    // Registered only after "false" was stored, so the model has to take its state from the
    // preference. The toggle then writes "true" back under the same key.
    semantic_selection::register_semantic_selection(cx);
    EXPECT_FALSE(semantic_selection::get(cx).smart_select_enabled());
    semantic_selection::toggle_smart_select(cx);
    EXPECT_TRUE(semantic_selection::get(cx).smart_select_enabled());
    // The first `*` unwraps the `expected`, the second the `optional`.
    EXPECT_EQ(**user_preferences::get(cx).read_value("SmartSelect"), "true");
  });
}

struct AppearanceListener {
  std::vector<std::string> heard;
};

TEST_F(RegistrationTest, AppearanceChangesRebuildTheStyleSource) {
  // Lives outside the updates because the second one reads the model that the first one made.
  std::optional<kivoui::core::ModelHandle<AppearanceListener>> listener;
  update([&](AppContext& cx) {
    kivo_core::ui::theme::KivoTheme theme;
    theme.foreground = kivo_core::ui::color::Color::white();
    appearance::register_appearance({theme, {.ui_font_family = 1, .font_family = 2, .font_size = 15}, 1.2f}, cx);
    listener = cx.add_model<AppearanceListener>([&](kivoui::core::ModelContext<AppearanceListener>& lc) {
      using kivo_core::ui::appearance::AppearanceEvent;
      lc.subscribe<AppearanceEvent>(cx.get_singleton_model<appearance::Appearance>(),
                                    [](AppearanceListener& self, const AppearanceEvent& event, auto&) {
                                      // Index 0 of the event variant is the theme change; whatever
                                      // else arrives is recorded as a line height change.
                                      self.heard.push_back(event.index() == 0 ? "theme" : "line height");
                                    });
      return AppearanceListener{};
    });
    EXPECT_FLOAT_EQ(prompt_hint::line_height(cx), 18.0f);
    theme.foreground = {1, 2, 3, 255};
    appearance::set_theme(theme, cx);
    // The style source is already rebuilt inside the same update, while the listener hears of the
    // change only later.
    EXPECT_EQ(appearance::get(cx).ui_builder().theme.foreground, (kivo_core::ui::color::Color{1, 2, 3, 255}));
    appearance::set_line_height_ratio(1.5f, cx);
    EXPECT_EQ(appearance::get(cx).ui_builder().line_height_ratio, 1.5f);
  });
  // Events reach subscribers at the flush that ends the outermost update.
  update([&](AppContext& cx) {
    EXPECT_EQ(cx.read_model(*listener).heard, (std::vector<std::string>{"theme", "line height"}));
  });
}

TEST_F(RegistrationTest, UnregisteredStoreStopsTheProgram) {
  // The death test runs its statement in a child process, so the fixture's app survives for
  // `TearDown`.
  EXPECT_DEATH(update([](AppContext& cx) { (void)user_preferences::get(cx); }),
               "Cannot get singleton model of type .* that was never registered");
}

}  // namespace
}  // namespace kivoui_extras
