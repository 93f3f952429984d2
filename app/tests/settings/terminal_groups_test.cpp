// The terminal's setting groups against a real preference file: defaults, strict loading,
// values held to their ranges whatever their source, sorted sets and failed writes.
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include "../../../ui/tests/captured_log.h"
#include "settings/general_settings.h"
#include "settings/selection.h"
#include "settings/session_settings.h"
#include "settings/terminal_settings.h"
#include "settings_fixture.h"

namespace kivo::settings::testing {
namespace {

using terminal::general_settings::GeneralSettings;
using terminal::general_settings::WelcomeTipAction;
using terminal::general_settings::WelcomeTipFeature;
using terminal::general_settings::WelcomeTipHint;
using terminal::general_settings::WelcomeTipsFeaturesUsed;

std::expected<void, SettingsError> apply_from_cloud(AppContext& app, std::string_view key, std::string text) {
  auto manager = app.get_singleton_model<SettingsManager>();
  return app.update_model(manager, [&](SettingsManager& m, auto&) { return m.update(key, std::move(text), true, app); });
}

TEST_F(SettingsTest, AnEmptyConfigurationFolderGivesEveryTerminalDefault) {
  start();
  const std::vector<std::pair<std::string, std::string>> defaults = {
      {"ShowWarningBeforeQuitting", "true"}, {"QuitOnLastWindowClosed", "false"}, {"RestoreSession", "true"},
      {"LoginItem", "true"}, {"AppAddedAsLoginItem", "false"}, {"LinkTooltip", "true"}, {"Shortcuts", "true"},
      {"AgentModeHomepage", "true"}, {"WelcomeTipsFeaturesUsed", "[]"}, {"WelcomeTipsCompleted", "false"},
      {"AgentModeOnboardingBlockShown", "false"}, {"InputAutodetectionBannerDismissed", "false"},
      {"InputAutodetectionBannerRemainingCount", "3"}, {"TelemetryBannerDismissed", "false"},
      {"UserDefaultShellUnsupportedBannerState", "\"NotDismissed\""}, {"DidNonAnonymousUserLogIn", "false"},
      {"WorkingDirectoryConfig",
       "{\"advanced_mode\":false,\"global\":{\"mode\":\"PreviousDir\",\"custom_dir\":\"\"},\"split_pane\":{\"mode\":"
       "\"PreviousDir\",\"custom_dir\":\"\"},\"new_tab\":{\"mode\":\"PreviousDir\",\"custom_dir\":\"\"},\"new_window\":{"
       "\"mode\":\"PreviousDir\",\"custom_dir\":\"\"}}"},
      {"StartupShellOverride", "null"}, {"NewSessionShellOverride", "null"}, {"HonorPS1", "false"},
      {"SavedPrompt", "\"Default\""}, {"ShouldAddAgentModeChip", "true"},
      {"ShouldConfirmCloseSession", "true"}, {"ShouldConfirmSharedSessionEditAccess", "true"},
      {"Notifications",
       "{\"mode\":\"Unset\",\"is_long_running_enabled\":true,\"long_running_threshold\":{\"secs\":30,\"nanos\":0},"
       "\"is_password_prompt_enabled\":true}"},
      {"GitPromptDirtyIndicator", "true"}, {"UseAudibleBell", "false"}, {"Spacing", "\"Normal\""},
      {"MaximumGridSize", "10000"}, {"AltScreenPadding", "{\"Custom\":{\"uniform_padding\":0.0}}"},
      {"CopyOnSelect", "true"}, {"MouseReportingEnabled", "true"}, {"ScrollReportingEnabled", "true"},
      {"FocusReportingEnabled", "true"}, {"EnableSshTmuxWrapper", "true"}, {"AddedSubshellCommands", "[]"},
      {"InactivityPeriodBeforeRevokingRoles", "{\"secs\":600,\"nanos\":0}"},
      {"QuakeModeEnabled", "false"}, {"ExtraMetaKeys", "{\"left_alt\":false,\"right_alt\":false}"},
      {"CtrlTabBehaviorSetting", "\"ActivatePrevNextTab\""},
  };
  for (const auto& [key, text] : defaults) EXPECT_EQ(current(key), text) << key;
  settle();
  EXPECT_FALSE(fs::exists(file())) << "loading never writes";
}

TEST_F(SettingsTest, CorruptStoredTerminalValuesGiveDefaultsAndStayInTheFile) {
  struct Case {
    std::string key;
    nlohmann::json stored;
    std::string loaded;
  };
  const std::string notifications_default =
      "{\"mode\":\"Unset\",\"is_long_running_enabled\":true,\"long_running_threshold\":{\"secs\":30,\"nanos\":0},"
      "\"is_password_prompt_enabled\":true}";
  // Each round is one file; a key appears once per round.
  const std::vector<std::vector<Case>> rounds = {
      {
          {"MaximumGridSize", "12.5", "10000"},
          {"OverrideOpacity", 300, "100"},  // a number where its text belongs
          {"InputAutodetectionBannerRemainingCount", "128", "3"},
          {"WelcomeTipsFeaturesUsed", "[\"Hint\"]", "[]"},
          {"AltScreenPadding", "\"Custom\"", "{\"Custom\":{\"uniform_padding\":0.0}}"},
          {"SavedPrompt", "\"CustomChipSelection\"", "\"Default\""},
          {"Notifications", "yes", notifications_default},
          {"NewSessionShellOverride", "\"Executable\"", "null"},
          {"StartupShellOverride", "3", "null"},
          {"Shortcuts", "yes", "true"},
      },
      {
          {"MaximumGridSize", "-5", "10000"},
          {"OverrideOpacity", "300", "100"},
          {"WelcomeTipsFeaturesUsed", "[{\"Action\":\"SplitPane\"},{\"Action\":\"Teleport\"}]", "[]"},
          {"AltScreenPadding", "{\"Custom\":{}}", "{\"Custom\":{\"uniform_padding\":0.0}}"},
          {"WorkingDirectoryConfig", "{\"global\":{\"mode\":\"HomeDir\",\"custom_dir\":\"\"}}", ""},
          {"Notifications", "{\"mode\":\"Enabled\",\"is_long_running_enabled\":true,\"long_running_threshold\":{\"secs\":1,\"nanos\":0}}",
           notifications_default},
      },
  };
  for (const auto& cases : rounds) {
    nlohmann::json values = nlohmann::json::object();
    for (const auto& c : cases) values[c.key] = c.stored;
    write_file(values);
    const std::string before = file_bytes();
    start();
    for (const auto& c : cases) {
      if (!c.loaded.empty()) {
        EXPECT_EQ(current(c.key), c.loaded) << c.key << " stored as " << c.stored.dump();
      }
      if (c.stored.is_string()) {
        EXPECT_TRUE(kivoui::testing::logged("Failed to parse stored value for setting " + c.key)) << c.key;
      }
    }
    settle();
    EXPECT_EQ(file_bytes(), before);
  }
}

TEST_F(SettingsTest, TerminalValuesReadEveryFormTheyWereWrittenIn) {
  struct Case {
    std::string key, stored, loaded;
  };
  const std::vector<Case> cases = {
      {"WelcomeTipsFeaturesUsed", "[{\"Action\":\"SplitPane\"},{\"Action\":\"SplitPane\"}]", "[{\"Action\":\"SplitPane\"}]"},
      {"AgentModeHomepage", " false ", "false"},
      {"InputAutodetectionBannerRemainingCount", "-128", "-128"},
      {"StartupShellOverride", "\"pwsh\"", "\"pwsh\""},
      {"NewSessionShellOverride", "{\"SystemDefault\":null}", "\"SystemDefault\""},
      {"AltScreenPadding", "{\"Custom\":[8]}", "{\"Custom\":{\"uniform_padding\":8.0}}"},
      {"Spacing", "{\"Compact\":null}", "\"Compact\""},
      {"MaximumGridSize", "50", "100"},  // held to the page's range
      {"SavedPrompt", "{\"Default\":null}", "\"Default\""},
      {"Notifications",
       "{\"mode\":{\"Enabled\":null},\"is_long_running_enabled\":false,\"long_running_threshold\":[1,2500000000],"
       "\"is_password_prompt_enabled\":true,\"extra\":1}",
       "{\"mode\":\"Enabled\",\"is_long_running_enabled\":false,\"long_running_threshold\":{\"secs\":3,\"nanos\":"
       "500000000},\"is_password_prompt_enabled\":true}"},
      {"GitPromptDirtyIndicator", "false", "false"},
  };
  nlohmann::json values = nlohmann::json::object();
  for (const auto& c : cases) values[c.key] = c.stored;
  values["LegacyGitPromptDirtyIndicator"] = "true";  // the setting's name is never a key
  write_file(values);
  start();
  for (const auto& c : cases) EXPECT_EQ(current(c.key), c.loaded) << c.key << " stored as " << c.stored;
}

TEST_F(SettingsTest, CloudValuesAreHeldToTheRangesThePagesOffer) {
  start();
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"MaximumGridSize", "0", "100"},
      {"MaximumGridSize", "18446744073709551615", "10000000"},
      {"NewWindowsNumRows", "65535", "2000"},
      {"NewWindowsNumColumns", "0", "5"},
      {"AltScreenPadding", "{\"Custom\":{\"uniform_padding\":-4.0}}", "{\"Custom\":{\"uniform_padding\":0.0}}"},
  };
  for (const auto& [key, text, held] : cases) {
    ASSERT_TRUE(update([&](AppContext& app) { return apply_from_cloud(app, key, text); })) << key;
    EXPECT_EQ(current(key), held) << key << " from " << text;
  }
  // A setting that does not apply here never takes the cloud's value through the registry's
  // platform check; its metadata says so.
  update([](AppContext& app) {
    const auto* meta = app.read_model(app.get_singleton_model<SettingsManager>()).metadata("MiddleClickPasteEnabled");
    ASSERT_NE(meta, nullptr);
    EXPECT_FALSE(meta->supported_platforms.includes_current());
  });
}

TEST_F(SettingsTest, SetsAreWrittenSortedSoAnEqualSetWritesNothing) {
  start();
  auto log = record<GeneralSettings>("general");
  const std::set<WelcomeTipFeature> features = {WelcomeTipFeature::action(WelcomeTipAction::SplitPane),
                                                WelcomeTipFeature::hint(WelcomeTipHint::BlockAction)};
  ASSERT_TRUE(update([&](AppContext& app) { return set_setting<GeneralSettings, WelcomeTipsFeaturesUsed>(app, features); }));
  settle();
  EXPECT_EQ(on_disk()["WelcomeTipsFeaturesUsed"], "[{\"Hint\":\"BlockAction\"},{\"Action\":\"SplitPane\"}]");
  const auto events = lines(log).size();

  // The same set from another device, listed in another order: nothing to write or announce.
  ASSERT_TRUE(update([](AppContext& app) {
    return apply_from_cloud(app, "WelcomeTipsFeaturesUsed", "[{\"Action\":\"SplitPane\"},{\"Hint\":\"BlockAction\"}]");
  }));
  EXPECT_EQ(lines(log).size(), events);
  update([](AppContext& app) {
    auto equal = app.read_model(app.get_singleton_model<SettingsManager>())
                     .equals("WelcomeTipsFeaturesUsed", "[{\"Hint\":\"CreateBlock\"},{\"Action\":\"KivoAI\"}]",
                             "[{\"Action\":\"KivoAI\"},{\"Hint\":{\"CreateBlock\":null}}]");
    ASSERT_TRUE(equal);
    EXPECT_TRUE(*equal);
  });
}

TEST_F(SettingsTest, TogglingCopyOnSelectWritesItsJsonValue) {
  start();
  auto log = record<select::SelectionSettings>("select");
  update([](AppContext& app) { select::toggle_copy_on_select(app); });  // "app:toggle_copy_on_select"
  settle();
  EXPECT_EQ(on_disk()["CopyOnSelect"], "false");
  EXPECT_EQ(lines(log).front(), "select:0:1");
  update([](AppContext& app) { select::toggle_copy_on_select(app); });
  settle();
  EXPECT_EQ(on_disk()["CopyOnSelect"], "true");
}

// Drops the file-permission override of the calling thread (and of threads it starts from now
// on), so a read-only folder is read-only even to root.
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride() {
    header_ = {_LINUX_CAPABILITY_VERSION_3, 0};
    ::syscall(SYS_capget, &header_, saved_);
    __user_cap_data_struct dropped[2] = {saved_[0], saved_[1]};
    dropped[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    ::syscall(SYS_capset, &header_, dropped);
  }
  ~WithoutPermissionOverride() { ::syscall(SYS_capset, &header_, saved_); }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
};

TEST_F(SettingsTest, AReadOnlyConfigurationFolderMakesAToggleReportItsError) {
  write_file({{"CopyOnSelect", "true"}});
  const std::string before = file_bytes();
  const fs::path config = file().parent_path();
  ::chmod(config.c_str(), 0555);
  ::chmod(file().c_str(), 0444);
  {
    WithoutPermissionOverride read_only;  // the store's writer thread starts inside
    start();
    auto log = record<select::SelectionSettings>("select");
    update([](AppContext& app) { select::toggle_copy_on_select(app); });
    settle();
    EXPECT_TRUE(kivoui::testing::logged("Failed to write CopyOnSelect to storage"));
    EXPECT_EQ(current("CopyOnSelect"), "true") << "the switch shows what is stored";
    const auto all = lines(log);
    EXPECT_EQ(std::count(all.begin(), all.end(), "select:0:1"), 2) << "the toggle, then going back";
    app_.reset();
  }
  ::chmod(config.c_str(), 0755);
  ::chmod(file().c_str(), 0644);
  EXPECT_EQ(file_bytes(), before);
}

TEST_F(SettingsTest, OneStartAddsTheAgentModeChipToASavedPromptOnItsOwnLine) {
  const std::string saved =
      "{\"CustomChipSelection\":{\"chips\":[{\"chip\":{\"Custom\":{\"title\":\"\"}},\"config\":{}},{\"chip\":"
      "\"Date\",\"config\":{}}],\"same_line_prompt_enabled\":false,\"separator\":\"DollarSign\"}}";
  write_file({{"SavedPrompt", saved}});
  auto start_up = [&] {
    start();
    update([](AppContext& app) { add_agent_mode_chip_to_saved_prompt(app); });
    settle();
  };
  start_up();
  const std::string with_chip =
      "{\"CustomChipSelection\":{\"chips\":[{\"chip\":{\"Custom\":{\"title\":\"\"}},\"config\":{}},{\"chip\":"
      "\"Date\",\"config\":{}},{\"chip\":\"AgentModeHint\",\"config\":{}}],\"same_line_prompt_enabled\":false,"
      "\"separator\":\"DollarSign\"}}";
  EXPECT_EQ(on_disk()["SavedPrompt"], with_chip);
  EXPECT_EQ(on_disk()["ShouldAddAgentModeChip"], "false");
  const std::string once = file_bytes();
  start_up();
  EXPECT_EQ(file_bytes(), once) << "later starts change nothing";

  // A prompt sharing the input's line has no room for the chip; the switch stays for later.
  const std::string same_line = "{\"CustomChipSelection\":{\"chips\":[],\"same_line_prompt_enabled\":true,\"separator\":\"None\"}}";
  write_file({{"SavedPrompt", same_line}});
  start_up();
  EXPECT_EQ(current("SavedPrompt"), same_line);
  EXPECT_EQ(current("ShouldAddAgentModeChip"), "true");
}

TEST_F(SettingsTest, TheInputBannerCountsDownToZeroAndTheTipsRecordWhatWasUsed) {
  start();
  std::vector<bool> offered;
  for (int i = 0; i < 5; ++i) {
    offered.push_back(update([](AppContext& app) { return terminal::general_settings::offer_input_autodetection_banner(app, false); }));
  }
  EXPECT_EQ(offered, (std::vector<bool>{true, true, true, false, false}));
  EXPECT_EQ(current("InputAutodetectionBannerRemainingCount"), "0");
  update([](AppContext& app) { terminal::general_settings::command_ran_while_input_autodetection_banner_shown(app); });
  EXPECT_EQ(current("InputAutodetectionBannerRemainingCount"), "0") << "never below zero";

  update([](AppContext& app) {
    terminal::general_settings::record_welcome_tips(app, {WelcomeTipFeature::action(WelcomeTipAction::Workflows)}, true);
  });
  EXPECT_EQ(current("WelcomeTipsFeaturesUsed"), "[{\"Action\":\"Workflows\"}]");
  EXPECT_EQ(current("WelcomeTipsCompleted"), "true");
  update([](AppContext& app) { toggle_user_ps1(app); });  // "app:toggle_user_ps1"
  EXPECT_EQ(current("HonorPS1"), "true");
}

TEST(ShellChoice, APickedShellBecomesEachSettingsValue) {
  using terminal::available_shells::AvailableShell;
  using terminal::available_shells::LocalConfig;
  namespace choice = terminal::available_shells::choice;
  auto shell = [](terminal::available_shells::ShellChoice c) {
    return AvailableShell{std::nullopt, std::make_shared<const terminal::available_shells::ShellChoice>(std::move(c))};
  };
  const LocalConfig zsh{"zsh", "/usr/bin/zsh", terminal::ShellType::Zsh};
  EXPECT_EQ(startup_shell_for(shell(choice::KnownLocal{zsh})).kind, StartupShell::Kind::Zsh);
  EXPECT_EQ(startup_shell_for(shell(choice::Wsl{"Ubuntu"})), StartupShell{});
  EXPECT_EQ(startup_shell_for(shell(choice::Custom{{"nu", "/opt/nu", terminal::ShellType::Bash}})),
            (StartupShell{StartupShell::Kind::Custom, "/opt/nu"}));
  EXPECT_EQ(new_session_shell_for(shell(choice::KnownLocal{zsh})),
            (NewSessionShell{NewSessionShell::Kind::Executable, "/usr/bin/zsh"}));
  EXPECT_EQ(new_session_shell_for(shell(choice::Wsl{"Ubuntu"})), (NewSessionShell{NewSessionShell::Kind::WSL, "Ubuntu"}));
  namespace json = kivo_core::settings::json;
  for (const std::string text : {"\"Bash\"", "\"bash.exe\"", "\"powershell\""}) {
    auto read = json::read<StartupShell>(text);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(read->kind, StartupShell::Kind::Custom);
    EXPECT_EQ(*json::encode(*read), text);
  }
  EXPECT_EQ(*json::encode(std::optional<NewSessionShell>(NewSessionShell{NewSessionShell::Kind::WSL, "Debian"})),
            "{\"WSL\":\"Debian\"}");
  EXPECT_FALSE(json::read<NewSessionShell>("{\"Executable\":null}"));
}

}  // namespace
}  // namespace kivo::settings::testing
