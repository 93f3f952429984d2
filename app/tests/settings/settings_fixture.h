// An application with the settings registered over a real preference file in a temporary
// XDG_CONFIG_HOME, and a recorder of the change events that reach subscribers.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../../../ui/tests/captured_log.h"
#include "../../../ui/tests/test_app.h"
#include "settings/register_all.h"
#include "user_preferences/json_file.h"
#include "user_preferences/registration.h"

namespace kivo::settings::testing {

namespace fs = std::filesystem;
using kivoui::core::AppContext;
using kivoui::core::ModelContext;

// Every event it hears, as "<source>:<detail>", in delivery order.
struct EventLog {
  std::vector<std::string> lines;
};

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / fmt::format("kivo-settings-{}-{}", ::getpid(),
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
    kivoui::testing::captured_log();  // records from here on
  }
  void TearDown() override {
    app_.reset();
    fs::remove_all(folder_);
  }

  fs::path file() const { return folder_ / "kivo" / "user_preferences.json"; }

  // A preferences file as a user or another version left it: storage key to stored text.
  void write_file(const nlohmann::json& values) {
    fs::create_directories(file().parent_path());
    std::ofstream(file()) << values.dump(2);
  }
  std::string file_bytes() const {
    std::ifstream in(file());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  nlohmann::json on_disk() const { return nlohmann::json::parse(file_bytes()); }

  template <class F>
  decltype(auto) update(F&& f) {
    return app_->update(std::forward<F>(f));
  }
  template <class F>
  decltype(auto) read(F&& f) {
    return app_->app->read(std::forward<F>(f));
  }

  // Starts (or restarts) the application over the file.
  void start() {
    app_.reset();
    app_ = std::make_unique<kivoui::testing::TestApp>();
    update([&](AppContext& app) {
      kivoui_extras::user_preferences::register_user_preferences(
          std::make_unique<kivoui_extras::user_preferences::JsonFileUserPreferences>(file()), app);
      register_all(app);
    });
  }

  template <class G>
  const G& group(const AppContext& app) {
    return app.read_model(app.get_singleton_model<G>());
  }

  // Waits for the disk writes, then runs what they reported back on the UI thread.
  void settle() {
    update([](AppContext& app) { kivo_core::settings::store_of(app).flush(); });
    app_->app->run_until_idle();
  }

  // Records the events of group `G` and of the settings manager.
  template <class G>
  kivoui::core::ModelHandle<EventLog> record(std::string name) {
    return update([&](AppContext& app) {
      auto log = app.add_model<EventLog>([](auto&) { return EventLog{}; });
      app.update_model(log, [&](EventLog&, ModelContext<EventLog>& cx) {
        cx.subscribe<typename G::Event>(app.get_singleton_model<G>(),
                                        [name](EventLog& l, const typename G::Event& e, auto&) {
                                          l.lines.push_back(fmt::format("{}:{}:{}", name, e.setting,
                                                                        static_cast<int>(e.reason)));
                                        });
        cx.subscribe<SettingsManagerEvent>(app.get_singleton_model<SettingsManager>(),
                                           [](EventLog& l, const SettingsManagerEvent& e, auto&) {
                                             l.lines.push_back("manager:" + e.storage_key);
                                           });
      });
      return log;
    });
  }
  std::vector<std::string> lines(const kivoui::core::ModelHandle<EventLog>& log) {
    return read([&](const AppContext& app) { return app.read_model(log).lines; });
  }

  // The in-memory value of a registered setting, as JSON text.
  std::string current(std::string_view key) {
    return update([&](AppContext& app) {
      auto text = app.read_model(app.get_singleton_model<SettingsManager>()).cloud_value(key, app);
      return text ? *text : "error: " + text.error().display();
    });
  }

  fs::path folder_;
  std::unique_ptr<kivoui::testing::TestApp> app_;
};

}  // namespace kivo::settings::testing
