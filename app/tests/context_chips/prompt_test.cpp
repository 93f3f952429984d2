// The prompt configuration singleton over real settings in a real preference file: the default
// chips, a stored arrangement and what the file then holds, and the chips each session computes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../../../ui/tests/test_app.h"
#include "context_chips/prompt.h"
#include "settings/session_settings.h"
#include "settings/store.h"
#include "user_preferences/user_preferences.h"
#include "support/settings_store.h"
#include "support/real_shell.h"
#include "user_preferences/json_file.h"
#include "user_preferences/registration.h"

namespace kivo::context_chips {
namespace {

using kivoui::core::AppContext;

// The preference file, with reads of one key failing on demand (a store that cannot be reached).
struct FailingReads final : kivo_core::user_preferences::UserPreferences {
  // Must be set before the first call, as every method forwards to it unchecked.
  std::shared_ptr<kivo_core::user_preferences::UserPreferences> file;
  std::string failing_key;
  std::expected<void, std::error_code> write_value(std::string_view key, std::string_view value) override {
    return file->write_value(key, value);
  }
  // Gives an error for the failing key, which the return type keeps apart from a value that is
  // merely absent. Writes to that key still go through, so a test that sets it sees the effect of
  // the failed read alone.
  std::expected<std::optional<std::string>, std::error_code> read_value(std::string_view key) override {
    if (key == failing_key) return std::unexpected(std::make_error_code(std::errc::io_error));
    return file->read_value(key);
  }
  std::expected<void, std::error_code> remove_value(std::string_view key) override { return file->remove_value(key); }
};

// Holds the app, the prompt singleton and a count of its change events over one preference file.
// The listener captures this, so the fixture must not be moved.
struct Settings {
  test::TempHome home;
  std::filesystem::path file = home.path() / "prefs.json";
  kivoui::testing::TestApp t;
  std::optional<kivoui::core::ModelHandle<Prompt>> prompt;
  std::optional<kivoui::core::ModelHandle<int>> listener;  // counts the prompt's change events
  int reloads = 0;

  // The file is written and closed before the preferences are made over it. The store is installed
  // first, then the session settings, then the prompt, whose handle the listener needs to
  // subscribe.
  explicit Settings(std::string contents = "{}", std::string failing_key = {}) {
    std::ofstream(file) << contents;
    auto preferences = std::make_shared<FailingReads>();
    preferences->file = std::make_shared<kivoui_extras::user_preferences::JsonFileUserPreferences>(file);
    preferences->failing_key = std::move(failing_key);
    t.update([&](AppContext& cx) {
      test_support::install_settings_store(cx, preferences);
      cx.add_singleton_model<settings::SessionSettings>([&](auto&) { return settings::SessionSettings(cx); });
      prompt = prompt_model(cx);
      listener = cx.add_model<int>([&](kivoui::core::ModelContext<int>& mc) {
        mc.subscribe<PromptChanged>(*prompt, [this](int&, const PromptChanged&, auto&) { ++reloads; });
        return 0;
      });
    });
  }
  // The reference leads into the model held by the app, so tests read again after an update and
  // copy what they want to compare.
  const Prompt& read() {
    return t.app->read([&](const AppContext& cx) -> const Prompt& { return cx.read_model(*prompt); });
  }
  std::string file_text() const {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST(Prompt, FreshSettingsGiveTheDefaultChipsOnTheirOwnLine) {
  Settings s;
  EXPECT_EQ(s.read().chips,
            (std::vector<ContextChipKind>{chip(ChipKind::CondaEnvironment), chip(ChipKind::VirtualEnvironment),
                                          chip(ChipKind::RemoteLogin), chip(ChipKind::WorkingDirectory),
                                          chip(ChipKind::ShellGitBranch), chip(ChipKind::GitDirtyFiles),
                                          chip(ChipKind::KubernetesContext)}));
  EXPECT_FALSE(s.read().same_line_prompt_enabled);
  EXPECT_EQ(s.read().separator, PromptSeparator::None);
  // With these arguments the default list ends in the agent hint, which the seven chips above
  // don't include.
  EXPECT_EQ(Prompt::default_chips(false, true).back(), chip(ChipKind::AgentModeHint));
}

TEST(Prompt, AStoredArrangementReachesThePreferenceFileAndReloadsThePrompt) {
  // Starts with the shell's prompt honoured, so that the test can see a stored arrangement switch
  // it off.
  Settings s(R"({"HonorPS1": "true"})");
  const std::vector<ContextChipKind> chips{chip(ChipKind::Time24), chip(ChipKind::ShellGitBranch),
                                           ContextChipKind{ChipKind::Custom, "mine"}};
  s.t.update([&](AppContext& cx) {
    auto stored = cx.update_model(*s.prompt, [&](Prompt& p, Prompt::Context& pcx) {
      return p.set_configuration(chips, true, PromptSeparator::DollarSign, pcx.app);
    });
    EXPECT_TRUE(stored.has_value());
  });
  // The arrangement and HonorPS1 are separate entries in the file, so the wait covers both before
  // either is compared.
  s.t.run_until([&] {
    return s.file_text().find("CustomChipSelection") != std::string::npos &&
           s.file_text().find(R"("HonorPS1": "false")") != std::string::npos;
  });
  // A plain chip is stored by its name, as "Time24", while the custom one is stored as an object
  // that carries its title.
  EXPECT_NE(s.file_text().find(R"("SavedPrompt": "{\"CustomChipSelection\":{\"chips\":[{\"chip\":\"Time24\",\"config\":{}},)"
                               R"({\"chip\":\"ShellGitBranch\",\"config\":{}},{\"chip\":{\"Custom\":{\"title\":\"mine\"}},)"
                               R"(\"config\":{}}],\"same_line_prompt_enabled\":true,\"separator\":\"DollarSign\"}}")"),
            std::string::npos)
      << s.file_text();
  EXPECT_NE(s.file_text().find(R"("HonorPS1": "false")"), std::string::npos) << s.file_text();
  // Two settings were changed, but listeners must be told once.
  EXPECT_EQ(s.reloads, 1);
  // The custom chip is kept in the arrangement, though configured_chips() leaves it out, so saving
  // and loading doesn't lose it.
  EXPECT_EQ(s.read().chips, chips);
  EXPECT_TRUE(s.read().same_line_prompt_enabled);
  // The custom chip has no definition: no session computes it.
  EXPECT_EQ(s.read().configured_chips(), (std::vector<ContextChipKind>{chip(ChipKind::Time24), chip(ChipKind::ShellGitBranch)}));

  s.t.update([&](AppContext& cx) {
    cx.update_model(*s.prompt, [&](Prompt& p, Prompt::Context& pcx) { EXPECT_TRUE(p.use_default_prompt(pcx.app)); });
  });
  EXPECT_EQ(s.reloads, 2);
  // Seven is the length of the default list checked in the first test, so the three stored chips
  // are gone.
  EXPECT_EQ(s.read().chips.size(), 7u);
}

TEST(Prompt, AnArrangementThatCannotBeStoredChangesNothing) {
  // Reads of the saved arrangement fail from the start, while HonorPS1 can be read and written as
  // usual. The chips noted next are therefore what the prompt holds without a readable
  // arrangement.
  Settings s(R"({"HonorPS1": "true"})", "SavedPrompt");
  const auto before = s.read().chips;
  s.t.update([&](AppContext& cx) {
    auto stored = cx.update_model(*s.prompt, [&](Prompt& p, Prompt::Context& pcx) {
      return p.set_configuration({chip(ChipKind::Time24)}, true, PromptSeparator::DollarSign, pcx.app);
    });
    // The failure must come back to the caller. HonorPS1 may not be switched off on the way, or
    // the user would lose the shell's prompt and get no chips in exchange.
    EXPECT_FALSE(stored.has_value());
  });
  // Lets pending work finish first, so that a late change event would be counted before the checks
  // below.
  s.t.app->run_until_idle();
  EXPECT_EQ(s.read().chips, before);
  EXPECT_FALSE(s.read().same_line_prompt_enabled);
  EXPECT_EQ(s.reloads, 0);
  // The shell's own prompt stays on.
  EXPECT_NE(s.file_text().find(R"("HonorPS1": "true")"), std::string::npos) << s.file_text();
}

TEST(Prompt, TheAgentHintLeavesASavedArrangementWhileTheAiIsOff) {
  // The hint is stored twice, first and last, so the test shows that both are left out and not
  // just the first one found: three stored chips become one.
  Settings s(R"({"SavedPrompt": "{\"CustomChipSelection\":{\"chips\":[{\"chip\":\"AgentModeHint\",\"config\":{}},)"
             R"({\"chip\":\"WorkingDirectory\",\"config\":{}},{\"chip\":\"AgentModeHint\",\"config\":{}}],)"
             R"(\"same_line_prompt_enabled\":false,\"separator\":\"None\"}}"})");
  EXPECT_EQ(s.read().chips, (std::vector<ContextChipKind>{chip(ChipKind::WorkingDirectory)}));
}

}  // namespace
}  // namespace kivo::context_chips
