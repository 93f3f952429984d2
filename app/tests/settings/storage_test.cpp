// Loading, writing and clearing settings against a real preference file.
#include <sys/wait.h>

#include "../../../ui/tests/captured_log.h"
#include "settings/editor.h"
#include "settings/font.h"
#include "settings/input_mode.h"
#include "settings/privacy.h"
#include "settings/safe_mode_settings.h"
#include "settings/theme.h"
#include "settings/window_settings.h"
#include "settings_fixture.h"

namespace kivo::settings::testing {
namespace {

// Every expected value is JSON text, so string and enum values carry their own quotes and floats
// keep a decimal part, as in 13.0.
TEST_F(SettingsTest, AnEmptyStoreGivesEveryDefaultAndWritesNoFile) {
  start();
  const std::vector<std::pair<std::string, std::string>> defaults = {
      {"FontName", "\"Hack\""},          {"FontSize", "13.0"},
      {"FontWeight", "\"Normal\""},      {"LineHeightRatio", "1.2"},
      {"NotebookFontSize", "14.0"},      {"MatchNotebookToMonospaceFontSize", "true"},
      {"EnforceMinimumContrast", "\"OnlyNamedColors\""}, {"UseThinStrokes", "\"OnHighDpiDisplays\""},
      {"Theme", "\"Dark\""},             {"SystemTheme", "false"},
      {"SelectedSystemThemes", "{\"light\":\"Light\",\"dark\":\"Dark\"}"},
      {"OverrideBlur", "1"},             {"OverrideOpacity", "100"},
      {"NewWindowsNumColumns", "80"},    {"NewWindowsNumRows", "40"},
      {"InputMode", "\"PinnedToBottom\""}, {"CursorDisplayType", "\"Bar\""},
      {"TelemetryEnabled", "true"},      {"IsSettingsSyncEnabled", "false"},
      {"LinuxSelectionClipboard", "true"}, {"PreferredGraphicsBackend", "null"},
      {"AccessibilityVerbosity", "\"VERBOSE\""}, {"EmacsBindingsBannerState", "\"NotDismissed\""},
      {"MouseScrollMultiplier", "3.0"},  {"ShowHintText", "true"},
      {"CompletionsOpenWhileTyping", "false"}, {"WorkflowsBoxOpen", "true"},
      {"AutosuggestionAcceptedCount", "0"}, {"AgentModeSuggestionsRemainingWarnings", "3"},
  };
  // current() turns a failed read into text that begins with "error: ", so a key that cannot be
  // read fails this comparison and shows the reason beside the key.
  for (const auto& [key, text] : defaults) EXPECT_EQ(current(key), text) << key;
  // The flush comes before the check for the file, because a write queued during loading would
  // otherwise still be on its way and go unnoticed.
  settle();
  EXPECT_FALSE(fs::exists(file())) << "loading never writes";
}

TEST_F(SettingsTest, AHandMadeFileLoadsEachTextStrictly) {
  struct Case {
    std::string key, stored, loaded;
  };
  // Two outcomes are mixed here. A text that does not parse gives the default, as blur 256 gives
  // 1, while a number that parses but lies outside its range moves to the nearest bound: opacity 0
  // becomes 1 rather than the default 100, and scroll 500 becomes 20.0 rather than 3.0.
  const std::vector<Case> cases = {
      {"FontSize", "13", "13.0"},                        // an integer is a number
      {"NotebookFontSize", " 15.5\t\n", "15.5"},         // whitespace around the value
      {"InputMode", "PinnedToTop", "\"PinnedToBottom\""},  // an enum without its quotes is no JSON
      {"CursorDisplayType", "{\"Block\":null}", "\"Block\""},
      {"FontWeight", "\"semibold\"", "\"Normal\""},      // names are case-sensitive
      {"VimModeEnabled", "true x", "false"},             // trailing junk
      {"OverrideBlur", "256", "1"},                      // out of an 8-bit range
      {"AutosuggestionAcceptedCount", "-129", "0"},      // out of a signed 8-bit range
      {"AgentModeSuggestionsRemainingWarnings", "-1", "3"},  // a count is never negative
      {"NewWindowsNumColumns", "80.0", "80"},            // a float is not an integer
      {"SystemTheme", "null", "false"},
      {"LineHeightRatio", "null", "1.2"},                // a non-finite float written earlier
      {"MatchNotebookToMonospaceFontSize", "1", "true"}, // a number is not a boolean
      {"OverrideOpacity", "0", "1"},                     // kept within the setter's bounds
      {"MouseScrollMultiplier", "500", "20.0"},
      {"Theme", "\"ReferralReward\"", "\"SentReferralReward\""},
      {"EmacsBindingsBannerState", std::string(200, '[') + std::string(200, ']'), "\"NotDismissed\""},
  };
  nlohmann::json file_values = nlohmann::json::object();
  // Each stored text goes in as a JSON string, so a setting is JSON inside JSON. PinnedToTop is a
  // proper string in the file, yet its content has no quotes of its own and fails the second
  // parse.
  for (const auto& c : cases) file_values[c.key] = c.stored;
  write_file(file_values);
  const std::string before = file_bytes();

  start();
  for (const auto& c : cases) EXPECT_EQ(current(c.key), c.loaded) << c.key << " stored as " << c.stored;
  settle();
  // Raw bytes are compared rather than parsed values, so even a rewrite that changed only the
  // layout would show.
  EXPECT_EQ(file_bytes(), before) << "bad texts stay until the user changes the setting";
  EXPECT_TRUE(kivoui::testing::logged("Failed to parse stored value for setting VimModeEnabled"));
}

TEST_F(SettingsTest, AFloatIsWrittenInItsShortestFormOnlyWhenItsTextChanges) {
  // The two keys start from different situations: the text 13 already means the size that will be
  // set, while a ratio of 13.0 lies above the upper bound and loads as 5.0.
  write_file({{"FontSize", "13"}, {"LineHeightRatio", "13.0"}});
  start();
  auto log = record<font::FontSettings>("font");
  // The ratio in memory is already 5.0 after loading, but the file still says 13.0. Setting 5.0
  // must therefore compare texts and write, or the file would keep the value that was out of
  // range.
  ASSERT_TRUE(update([](AppContext& app) { return set_setting<font::FontSettings, font::LineHeightRatio>(app, 5.0f); }));
  ASSERT_TRUE(update([](AppContext& app) { return set_setting<font::FontSettings, font::MonospaceFontSize>(app, 13.0f); }));
  settle();
  EXPECT_EQ(on_disk()["FontSize"], "13.0") << "13 and 13.0 are different texts";
  EXPECT_EQ(on_disk()["LineHeightRatio"], "5.0");

  // The same value again: no write, no event.
  const auto events = lines(log).size();
  const std::string before = file_bytes();
  // Now the stored text is 13.0 as well, so this call has nothing to change. It still has to
  // report success, since an unchanged value is not an error.
  ASSERT_TRUE(update([](AppContext& app) { return set_setting<font::FontSettings, font::MonospaceFontSize>(app, 13.0f); }));
  settle();
  EXPECT_EQ(lines(log).size(), events);
  EXPECT_EQ(file_bytes(), before);

  // A restart reads the file again, which proves that the written form loads back to the same
  // text.
  start();
  EXPECT_EQ(current("FontSize"), "13.0");
}

TEST_F(SettingsTest, OneFontChangeAnnouncesTheGroupEventThenEveryFontKeyOnce) {
  start();
  // The recorder subscribes to models of the running application, so it has to be made after
  // start(), which replaces that application.
  auto log = record<font::FontSettings>("font");
  ASSERT_TRUE(update([](AppContext& app) { return set_setting<font::FontSettings, font::MonospaceFontSize>(app, 14.0f); }));
  // A recorded line is name:setting:reason, so font:1:1 is the size setting with the reason of an
  // ordinary change. The ten manager lines follow in a fixed order, and the list is compared
  // before settle(), so the events do not wait for the disk.
  EXPECT_EQ(lines(log), (std::vector<std::string>{
                            "font:1:1", "manager:FontName", "manager:FontSize", "manager:FontWeight",
                            "manager:LineHeightRatio", "manager:AIFontName", "manager:MatchAIFont",
                            "manager:NotebookFontSize", "manager:MatchNotebookToMonospaceFontSize",
                            "manager:EnforceMinimumContrast", "manager:UseThinStrokes"}));
  EXPECT_EQ(read([](const AppContext& app) { return app.read_model(app.get_singleton_model<RenderingOptions>()).thin_strokes; }),
            font::ThinStrokesMode::OnHighDpiDisplays);
  settle();
  // The whole file is compared, not one key: ten keys were announced, but only the one that
  // changed may be stored.
  EXPECT_EQ(on_disk(), (nlohmann::json{{"FontSize", "14.0"}}));
}

TEST_F(SettingsTest, ThinStrokesReachTheRenderingOptionsAtOnce) {
  start();
  ASSERT_TRUE(update([](AppContext& app) {
    return set_setting<font::FontSettings, font::UseThinStrokes>(app, font::ThinStrokesMode::Always);
  }));
  // There is no settle() before this read, so the rendering options must already have followed the
  // setting when the update returns, without a disk write or an idle run in between.
  EXPECT_EQ(read([](const AppContext& app) { return app.read_model(app.get_singleton_model<RenderingOptions>()).thin_strokes; }),
            font::ThinStrokesMode::Always);
}

TEST_F(SettingsTest, ToggleAndClearEmitWithTheirReasons) {
  // The stored values differ from the defaults true and 13.0, so the toggle has something to flip
  // and the size can show whether clearing touched it.
  write_file({{"MatchNotebookToMonospaceFontSize", "false"}, {"FontSize", "15.0"}});
  start();
  auto log = record<font::FontSettings>("font");
  auto toggled = update([](AppContext& app) {
    return app.update_model(app.get_singleton_model<font::FontSettings>(), [](font::FontSettings& g, auto& cx) {
      return g.toggle<font::MatchNotebookToMonospaceFontSize>(cx);
    });
  });
  // The result is checked twice: first that the toggle succeeded, then that the value it carries
  // is the new one, true after the stored false.
  ASSERT_TRUE(toggled);
  EXPECT_TRUE(*toggled);
  EXPECT_EQ(lines(log)[0], "font:7:1");

  // Sign-out: synced settings go back to their defaults and leave the file; local ones stay.
  update([](AppContext& app) { clear_synced_settings(app); });
  settle();
  // This value alone proves little, since the toggle had already made it true, which is also the
  // default. The key's absence from the file and the font:7:2 event below show that it was
  // cleared.
  EXPECT_EQ(current("MatchNotebookToMonospaceFontSize"), "true");
  EXPECT_EQ(current("FontSize"), "15.0") << "a local-only setting survives sign-out";
  EXPECT_FALSE(on_disk().contains("MatchNotebookToMonospaceFontSize"));
  EXPECT_EQ(on_disk()["FontSize"], "15.0");
  const auto all = lines(log);
  EXPECT_NE(std::find(all.begin(), all.end(), "font:7:2"), all.end());
  EXPECT_NE(std::find(all.begin(), all.end(), "font:8:2"), all.end()) << "cleared even when already the default";
}

TEST_F(SettingsTest, AFailedWriteLeavesTheSettingAtWhatIsStored) {
  start();
  auto log = record<font::FontSettings>("font");
  // The preference folder becomes a plain file: every write from now on fails.
  fs::create_directories(folder_);
  // A plain file now holds the name of the folder that should contain the preferences, so the path
  // below it cannot be created or opened.
  std::ofstream(folder_ / "kivo") << "not a folder";
  ASSERT_TRUE(update([](AppContext& app) { return set_setting<font::FontSettings, font::MonospaceFontSize>(app, 14.0f); }));
  EXPECT_EQ(current("FontSize"), "14.0") << "the UI does not wait for the disk";
  // Both halves of settle() matter here: the flush lets the write fail, and the idle run then
  // delivers that failure to the UI thread, where the setting goes back.
  settle();
  // Nothing was ever stored for this key, so going back means the default 13.0.
  EXPECT_EQ(current("FontSize"), "13.0");
  // Going back announces the whole group again, so the last line is the last font key, just as
  // after an ordinary change.
  EXPECT_EQ(lines(log).back(), "manager:UseThinStrokes");
  EXPECT_NE(std::find(lines(log).begin(), lines(log).end(), "font:1:1"), lines(log).end());
  EXPECT_TRUE(kivoui::testing::logged("Failed to write FontSize to storage"));
  const auto all = lines(log);
  EXPECT_EQ(std::count(all.begin(), all.end(), "font:1:1"), 2) << "one event for the change, one for going back";

  // A later write of the same key that is still queued decides instead.
  fs::remove(folder_ / "kivo");
  // With the blocking file gone the next write can create the folder, and the earlier failure must
  // neither stop it nor pull the value back afterwards.
  ASSERT_TRUE(update([](AppContext& app) { return set_setting<font::FontSettings, font::MonospaceFontSize>(app, 15.0f); }));
  settle();
  EXPECT_EQ(current("FontSize"), "15.0");
  EXPECT_EQ(on_disk()["FontSize"], "15.0");
}

TEST_F(SettingsTest, OpacityIsKeptWithinItsBoundsWhileTheStoredTextKeepsTheValueSet) {
  start();
  // Setting 150 succeeds instead of being refused: memory holds 100 and a message is logged, while
  // the text 150 goes to the file.
  ASSERT_TRUE(update([](AppContext& app) {
    return set_setting<window_settings::WindowSettings, window_settings::BackgroundOpacity>(app, 150);
  }));
  EXPECT_EQ(current("OverrideOpacity"), "100");
  EXPECT_TRUE(kivoui::testing::logged("Window background opacity should not be bigger than 100"));
  settle();
  EXPECT_EQ(on_disk()["OverrideOpacity"], "150");
  start();
  EXPECT_EQ(current("OverrideOpacity"), "100") << "loading holds to the same bounds";
}

TEST_F(SettingsTest, LoadedValuesAreHeldToTheRangesTheirSettersAccept) {
  struct Case {
    std::string key, stored, loaded;
  };
  // These texts all parse within their types, so the upper bound is what acts on them. Blur 65
  // becomes 64, whereas 256 would not fit its 8 bits and would fall back to the default.
  const std::vector<Case> high = {
      {"OverrideOpacity", "101", "100"}, {"OverrideBlur", "65", "64"}, {"FontSize", "500.0", "120.0"},
      {"LineHeightRatio", "9.5", "5.0"}, {"MouseScrollMultiplier", "1e30", "20.0"},
  };
  const std::vector<Case> low = {
      {"OverrideOpacity", "0", "1"},   {"OverrideBlur", "0", "1"}, {"FontSize", "0.5", "1.0"},
      {"LineHeightRatio", "0.0", "0.1"}, {"MouseScrollMultiplier", "-3", "1.0"},
  };
  // A key holds one text per file, so the high and low values need separate files, each with its
  // own restart.
  for (const auto* table : {&high, &low}) {
    nlohmann::json values = nlohmann::json::object();
    for (const auto& c : *table) values[c.key] = c.stored;
    write_file(values);
    const std::string before = file_bytes();
    start();
    for (const auto& c : *table) EXPECT_EQ(current(c.key), c.loaded) << c.key << " stored as " << c.stored;
    settle();
    EXPECT_EQ(file_bytes(), before) << "holding a value to its range writes nothing";
  }
}

TEST_F(SettingsTest, SafeModeIsMirroredForTheThreadsThatBuildGrids) {
  using namespace terminal::safe_mode_settings;
  write_file({{"SafeModeEnabled", "true"}});
  start();
  // The mirror is reached through a global instance with no application context, so loading itself
  // must have filled it before start() returns.
  EXPECT_TRUE(SafeModeMirror::instance().safe_mode_enabled());
  ASSERT_TRUE(update([](AppContext& app) { return set_setting<SafeModeSettings, SafeModeEnabled>(app, false); }));
  // The static query must see the new value before settle(), so the mirror follows the change and
  // not the disk write.
  EXPECT_TRUE(SafeModeSettings::is_safe_mode_disabled());
  settle();
  EXPECT_EQ(on_disk()["SafeModeEnabled"], "false");
}

// Two processes that each change their own settings at the same time: neither change is lost.
// The parent writes as the settings do; the child writes the store directly, as the
// crash-recovery child does.
TEST_F(SettingsTest, TwoProcessesChangingDifferentSettingsLoseNeither) {
  // The fork comes before either process opens the store. Each builds its own preferences object
  // afterwards, and the path, inherited through folder_, is what they have in common.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it never returns into the test runner or runs exit handlers
  // inherited from the parent.
  if (child == 0) {
    kivoui_extras::user_preferences::JsonFileUserPreferences preferences(file());
    bool all_written = true;
    // The results are gathered with &=, so one failed write is remembered while the others still
    // run, and it reaches the parent as exit status 1.
    for (int i = 0; i < 40; ++i) all_written &= preferences.write_value("child" + std::to_string(i), std::to_string(i)).has_value();
    ::_exit(all_written ? 0 : 1);
  }
  {
    auto preferences = std::make_shared<kivoui_extras::user_preferences::JsonFileUserPreferences>(file());
    kivo_core::settings::SettingsStore store(preferences, nullptr);
    // If either process wrote back a copy of the file it had read before the other's latest
    // change, some of the other's keys would vanish.
    for (int i = 0; i < 40; ++i) {
      store.write("parent" + std::to_string(i), std::to_string(i));
      store.flush();  // one disk write per change, as a user makes them
    }
  }
  int status = 0;
  // The file is read only after the child has ended, since keys it had yet to write would
  // otherwise look lost.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto values = on_disk();
  for (int i = 0; i < 40; ++i) {
    // A missing key yields empty text here instead of throwing, so each lost write is reported on
    // its own.
    EXPECT_EQ(values.value("child" + std::to_string(i), ""), std::to_string(i));
    EXPECT_EQ(values.value("parent" + std::to_string(i), ""), std::to_string(i));
  }
}

}  // namespace
}  // namespace kivo::settings::testing
