// The settings manager's operations by storage key, as cloud sync and sign-out use them.
#include <algorithm>
#include <map>
#include <set>

#include "settings/changelog.h"
#include "settings/font.h"
#include "settings/input_mode.h"
#include "settings/preference.h"
#include "settings/theme.h"
#include "undo_close/settings.h"
#include "settings_fixture.h"

namespace kivo::settings::testing {
namespace {

using kivo_core::settings::SettingsError;

// Drives the manager's update by storage key and returns its result unchanged, so that a test can
// look at the error. from_cloud tells a value arriving by sync from a change made on this machine;
// the recorders show the difference as a last number of 0 or 1.
std::expected<void, SettingsError> apply(AppContext& app, std::string_view key, std::string text, bool from_cloud) {
  return app.update_model(app.get_singleton_model<SettingsManager>(), [&](SettingsManager& m, auto& cx) {
    return m.update(key, std::move(text), from_cloud, cx.app);
  });
}

// Commands the agent may run without asking: a cloud value may narrow the list, never widen it.
struct RunWithoutAsking : kivo_core::settings::Setting<std::vector<std::string>> {
  static constexpr std::string_view type_name = "RunWithoutAsking", storage_key = "RunWithoutAsking";
  // The test writes no value for this key, so this list is the current one against which the first
  // cloud value is judged.
  static std::vector<std::string> default_value() { return {"ls"}; }
  // True as soon as one incoming command is absent from the current list. With a current list of
  // ls, the incoming pair ls and rm -rf ~ widens because of its second entry. An empty incoming
  // list has nothing to look up, so any_of gives false and it counts as narrowing. Order and
  // duplicates make no difference.
  static bool widens(const std::vector<std::string>& current, const std::vector<std::string>& incoming) {
    return std::any_of(incoming.begin(), incoming.end(), [&](const std::string& command) {
      return std::find(current.begin(), current.end(), command) == current.end();
    });
  }
};
struct AgentPermissions : kivo_core::settings::SettingsGroup<AgentPermissions, RunWithoutAsking> {
  static constexpr std::string_view log_target = "kivo::settings::testing";
  using SettingsGroup::SettingsGroup;
};

TEST_F(SettingsTest, ACloudValueThatWidensWhatRunsWithoutTheUserWaitsForConfirmation) {
  start();
  // Registration has to come before the first apply, since an update under a key the manager does
  // not know fails with a different error.
  update([](AppContext& app) { register_group<AgentPermissions>(app); });
  auto held = update([](AppContext& app) { return apply(app, "RunWithoutAsking", "[\"ls\",\"rm -rf ~\"]", true); });
  ASSERT_FALSE(held);
  EXPECT_EQ(held.error().kind, SettingsError::Kind::HeldForConfirmation);
  EXPECT_EQ(current("RunWithoutAsking"), "[\"ls\"]");
  // The held text is kept in the manager by storage key, apart from the setting itself, which
  // still reads as the default list.
  EXPECT_EQ(update([](AppContext& app) {
              return app.read_model(app.get_singleton_model<SettingsManager>()).held_cloud_values().at("RunWithoutAsking");
            }),
            "[\"ls\",\"rm -rf ~\"]");

  // The user's own change and a narrowing cloud value apply at once.
  ASSERT_TRUE(update([](AppContext& app) { return apply(app, "RunWithoutAsking", "[]", true); }));
  EXPECT_EQ(current("RunWithoutAsking"), "[]");
  EXPECT_TRUE(update([](AppContext& app) {
    return app.read_model(app.get_singleton_model<SettingsManager>()).held_cloud_values().empty();
  })) << "a later cloud value replaces the held one";

  // The list is empty by now, so a single command already widens it. The refusal is wanted here,
  // as it leaves a held value for the next step to confirm.
  ASSERT_FALSE(update([](AppContext& app) { return apply(app, "RunWithoutAsking", "[\"git\"]", true); }));
  ASSERT_TRUE(update([](AppContext& app) {
    // confirm_held is given the key alone: the value it applies is the one held under that key,
    // which then becomes the current list.
    return app.update_model(app.get_singleton_model<SettingsManager>(),
                            [&](SettingsManager& m, auto&) { return m.confirm_held("RunWithoutAsking", app); });
  }));
  EXPECT_EQ(current("RunWithoutAsking"), "[\"git\"]");
}

TEST_F(SettingsTest, UpdateParsesTheTextStrictlyAndNamesTheKeyOnError) {
  start();
  // The recorder is attached before the refused update, so the empty log below shows that a parse
  // failure announces nothing.
  auto log = record<font::FontSettings>("font");
  auto bad = update([](AppContext& app) { return apply(app, "FontSize", "true", true); });
  ASSERT_FALSE(bad);
  // The parser's own message stands between a fixed start and a fixed end, so only those two parts
  // are compared.
  EXPECT_TRUE(bad.error().display().starts_with("Failed to parse updated value for setting FontSize: "));
  EXPECT_TRUE(bad.error().display().ends_with(". Not updating"));
  EXPECT_EQ(current("FontSize"), "13.0");
  EXPECT_TRUE(lines(log).empty());

  // Whitespace around the JSON string is accepted but not kept: the current value reads back
  // without it.
  ASSERT_TRUE(update([](AppContext& app) { return apply(app, "FontName", " \"Fira Code\" ", true); }));
  EXPECT_EQ(current("FontName"), "\"Fira Code\"");
  EXPECT_EQ(lines(log).front(), "font:0:0") << "a value from the cloud carries reason 0";
  ASSERT_TRUE(update([](AppContext& app) { return apply(app, "FontName", "\"Hack\"", false); }));
  // The last number is now 1 because from_cloud was false; the middle number stays 0, as this is
  // the same setting.
  EXPECT_EQ(lines(log)[11], "font:0:1");

  auto unknown = update([](AppContext& app) { return apply(app, "NoSuchKey", "1", false); });
  EXPECT_EQ(unknown.error().display(), "no update fn registered for storage key NoSuchKey");
}

// Each undo-close setting reaches the registry under its own key, so the grace period syncs as
// itself; its JSON form is the seconds-and-nanoseconds object, and a bare number is refused.
TEST_F(SettingsTest, TheUndoCloseGracePeriodIsAppliedAndAnnouncedUnderItsOwnKey) {
  start();
  auto log = record<undo_close::UndoCloseSettings>("undo");
  // The text 5 is valid JSON, so the refusal comes from the form a duration must have and not from
  // the syntax.
  auto bad = update([](AppContext& app) { return apply(app, "UndoCloseGracePeriod", "5", true); });
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().display().starts_with("Failed to parse updated value for setting UndoCloseGracePeriod: "));
  EXPECT_TRUE(lines(log).empty());
  ASSERT_TRUE(update([](AppContext& app) { return apply(app, "UndoCloseGracePeriod", R"({"secs":5,"nanos":0})", false); }));
  EXPECT_EQ(read([](const AppContext& app) {
              return app.read_model(app.get_singleton_model<undo_close::UndoCloseSettings>())
                  .get<undo_close::UndoCloseGracePeriod>();
            }),
            Duration::seconds(5));
  const auto heard = lines(log);
  // The first 1 tells this setting from the others in its group, and the second marks a change
  // that did not come from the cloud.
  EXPECT_EQ(heard.front(), "undo:1:1");
  // The manager's line is searched for and not taken by index, so the test does not depend on
  // where it falls among the recorded lines.
  EXPECT_NE(std::find(heard.begin(), heard.end(), "manager:UndoCloseGracePeriod"), heard.end());
}

TEST_F(SettingsTest, LookupsByKeyAnswerForEveryRegisteredSetting) {
  start();
  update([](AppContext& app) {
    const auto& m = app.read_model(app.get_singleton_model<SettingsManager>());
    // The comparison is between values and not texts: whitespace before or after the string makes
    // no difference, while letter case inside it does.
    EXPECT_TRUE(*m.equals("FontName", " \"Hack\"", "\"Hack\"\n"));
    EXPECT_FALSE(*m.equals("FontName", "\"Hack\"", "\"hack\""));
    EXPECT_TRUE(*m.equals("VimModeEnabled", "true", "true"));
    // There is no asterisk here because the result itself is tested. 1 is not a JSON boolean, so
    // equals returns an error, which is not the same as answering that the values differ.
    EXPECT_FALSE(m.equals("VimModeEnabled", "true", "1"));
    EXPECT_EQ(m.equals("Nope", "1", "1").error().display(), "no equals fn registered for storage key Nope");

    EXPECT_TRUE(m.is_always_synced("IsSettingsSyncEnabled"));
    EXPECT_TRUE(m.is_always_synced("TelemetryEnabled"));
    EXPECT_FALSE(m.is_always_synced("Theme"));
    EXPECT_FALSE(m.is_always_synced("FontSize"));
    // An unknown key gets the same false as a setting with another sync mode, so false does not
    // show that the key is registered; equals, by contrast, reports an error.
    EXPECT_FALSE(m.is_always_synced("Nope"));

    const auto* metadata = m.metadata("MiddleClickPasteEnabled");
    ASSERT_NE(metadata, nullptr);
    EXPECT_EQ(metadata->sync_to_cloud, kivo_core::settings::SyncToCloud::per_platform());
    // The includes_current checks depend on the platform the test runs on and hold for Linux: the
    // Windows and Mac setting and the Mac one are excluded, and the Linux clipboard is included.
    EXPECT_FALSE(metadata->supported_platforms.includes_current()) << "Windows or Mac only";
    EXPECT_TRUE(m.metadata("LinuxSelectionClipboard")->supported_platforms.includes_current());
    EXPECT_FALSE(m.metadata("UseThinStrokes")->supported_platforms.includes_current());
    EXPECT_EQ(m.metadata("SelectedSystemThemes")->default_value, "{\"light\":\"Light\",\"dark\":\"Dark\"}");
    EXPECT_EQ(m.metadata("PreferredGraphicsBackend")->default_value, "null");
  });
}

// The registry's contents: every registered key synced globally on all platforms, except these.
TEST_F(SettingsTest, EveryRegisteredSettingCarriesItsSyncModeAndPlatforms) {
  using kivo_core::settings::SupportedPlatforms;
  using kivo_core::settings::SyncToCloud;
  // The loop below walks the registered keys and looks each one up in these sets, so a new setting
  // left out of them is expected to sync globally.
  const std::set<std::string> never = {
      "PreferLowPowerGPU", "PreferredGraphicsBackend", "CodeAsDefaultEditor", "FontName", "FontSize", "FontWeight",
      "LineHeightRatio", "AIFontName", "MatchAIFont", "NotebookFontSize", "UseThinStrokes", "MouseScrollMultiplier",
      "OpenFileEditor", "UserNativePreference", "UserNativePreferenceDialogDismissed", "UserAppInstallStatus",
      "AppIcon", "ShowMemoryStats", "RecordingModeEnabled", "IsShellDebugModeEnabled", "DisableInBandCommands",
      "AreInBandGeneratorsForAllSessionsEnabled", "NewTabPlacement", "LoginItem", "AppAddedAsLoginItem",
      "InputAutodetectionBannerRemainingCount", "DidNonAnonymousUserLogIn", "WorkingDirectoryConfig",
      "StartupShellOverride", "NewSessionShellOverride", "VoiceInputToggleKey", "ExplicitlyInteractedWithVoice",
      "AgentModeCodingFileReadAllowlist", "AgentModeCodebaseContext", "ProgramClipboard"};
  const std::set<std::string> always = {"IsSettingsSyncEnabled", "TelemetryEnabled", "CrashReportingEnabled",
                                        "IsAnyAIEnabled", "IsActiveAIEnabled", "AgentModeSuggestionsRemainingWarnings",
                                        "NextCommandSuggestionsUpgradeBannerNumTimesShownThisPeriod"};
  const std::set<std::string> per_platform = {"LinuxSelectionClipboard", "MiddleClickPasteEnabled"};
  // Platforms are checked apart from the sync mode. UseThinStrokes is Mac only and never synced,
  // while OverrideBlur is also Mac only and yet synced globally.
  const std::map<std::string, SupportedPlatforms> platforms = {
      {"OverrideOpacity", SupportedPlatforms::desktop()}, {"OpenWindowsAtCustomSize", SupportedPlatforms::desktop()},
      {"NewWindowsNumColumns", SupportedPlatforms::desktop()}, {"NewWindowsNumRows", SupportedPlatforms::desktop()},
      {"UseThinStrokes", SupportedPlatforms::mac()}, {"OverrideBlur", SupportedPlatforms::mac()},
      {"AppIcon", SupportedPlatforms::mac()}, {"LinuxSelectionClipboard", SupportedPlatforms::linux_()},
      {"EmacsBindingsBannerState", SupportedPlatforms::linux_()},
      {"PreferredGraphicsBackend", SupportedPlatforms::windows()}, {"OverrideBlurTexture", SupportedPlatforms::windows()},
      {"UserNativePreference", SupportedPlatforms::web()}, {"UserNativePreferenceDialogDismissed", SupportedPlatforms::web()},
      {"UserAppInstallStatus", SupportedPlatforms::web()},
      {"MiddleClickPasteEnabled", SupportedPlatforms::windows() | SupportedPlatforms::mac()},
      {"ShowWarningBeforeQuitting", SupportedPlatforms::desktop()}, {"QuitOnLastWindowClosed", SupportedPlatforms::mac()},
      {"RestoreSession", SupportedPlatforms::desktop()}, {"LoginItem", SupportedPlatforms::mac()},
      {"AppAddedAsLoginItem", SupportedPlatforms::mac()}, {"UseAudibleBell", SupportedPlatforms::desktop()},
      {"QuakeModeSettings", SupportedPlatforms::desktop()}, {"QuakeModeEnabled", SupportedPlatforms::desktop()},
      {"ActivationHotkeyEnabled", SupportedPlatforms::desktop()},
      {"ActivationHotkeyKeybinding", SupportedPlatforms::desktop()}, {"VoiceInputEnabled", SupportedPlatforms::desktop()},
      {"DismissedVoiceInputNewFeaturePopup", SupportedPlatforms::desktop()},
      {"VoiceInputToggleKey", SupportedPlatforms::desktop()},
      {"ExplicitlyInteractedWithVoice", SupportedPlatforms::desktop()},
      {"AgentModeCodebaseContext", SupportedPlatforms::desktop()},
      {"ErrorUnderliningEnabled", SupportedPlatforms::desktop()}, {"SyntaxHighlighting", SupportedPlatforms::desktop()}};
  start();
  update([&](AppContext& app) {
    const auto& all = app.read_model(app.get_singleton_model<SettingsManager>()).all_metadata();
    // The count notices a group that failed to register, whose keys the loop would not visit. It
    // has to change whenever a registered setting is added or removed.
    EXPECT_EQ(all.size(), 160u) << "every group of this tree registered";
    for (const auto& [key, metadata] : all) {
      // A later match overwrites an earlier one, so a key listed twice would take the mode of the
      // last set that holds it. The three sets share no key, which keeps the order of these checks
      // from mattering.
      SyncToCloud expected = SyncToCloud::globally();
      if (never.contains(key)) expected = SyncToCloud::never();
      if (always.contains(key)) expected = SyncToCloud::always();
      if (per_platform.contains(key)) expected = SyncToCloud::per_platform();
      EXPECT_EQ(metadata.sync_to_cloud, expected) << key;
      auto platform = platforms.find(key);
      EXPECT_EQ(metadata.supported_platforms, platform == platforms.end() ? SupportedPlatforms::all() : platform->second)
          << key;
    }
  });
}

TEST_F(SettingsTest, RegisteringAKeyAgainKeepsOnlyTheLaterEntry) {
  start();
  update([](AppContext& app) {
    // start has already registered this group, so this is the second entry under InputMode. The
    // lookup must still find the key with its default.
    register_group<input_mode::InputModeSettings>(app);
    const auto& m = app.read_model(app.get_singleton_model<SettingsManager>());
    EXPECT_EQ(m.metadata("InputMode")->default_value, "\"PinnedToBottom\"");
  });
  // The recorder is attached after the second registration so that it follows the new singleton,
  // the one that set and update now reach.
  auto log = record<input_mode::InputModeSettings>("input");
  ASSERT_TRUE(update([](AppContext& app) { return apply(app, "InputMode", "\"Waterfall\"", false); }));
  // The manager is subscribed to both the old and the new group (each a singleton once); only
  // the live singleton's change reaches this recorder.
  EXPECT_EQ(lines(log).front(), "input:0:1");
}

TEST_F(SettingsTest, ClearOfALocalSettingTouchesNothing) {
  // The stored size differs from the default of 13.0, so a reset would show in the checks below.
  write_file({{"FontSize", "15.0"}});
  start();
  auto log = record<font::FontSettings>("font");
  update([](AppContext& app) {
    auto& m = app.read_model(app.get_singleton_model<SettingsManager>());
    // FontSize is never synced, and clear still succeeds for it. Success therefore does not mean
    // that a value was removed.
    EXPECT_TRUE(m.clear("FontSize", app));
  });
  settle();
  EXPECT_EQ(current("FontSize"), "15.0");
  EXPECT_EQ(on_disk()["FontSize"], "15.0");
  EXPECT_TRUE(lines(log).empty());
}

TEST_F(SettingsTest, ACustomThemeIsNotSyncedAndThemePathsNeverReachTheCloud) {
  start();
  // Asks again on each call, because the answer depends on the current theme and not only on the
  // setting's sync mode. The asterisk takes the answer out of a result that can also hold an
  // error.
  auto syncable = [&] {
    return update([](AppContext& app) {
      return *app.read_model(app.get_singleton_model<SettingsManager>()).is_syncable("Theme", app);
    });
  };
  EXPECT_TRUE(syncable());
  ASSERT_TRUE(update([](AppContext& app) {
    return set_setting<theme::ThemeSettings, theme::Theme>(app, theme::ThemeKind::custom_theme("Mine", "/home/me/mine.yaml"));
  }));
  EXPECT_FALSE(syncable());
  settle();
  EXPECT_EQ(on_disk()["Theme"], "{\"Custom\":{\"name\":\"Mine\",\"path\":\"/home/me/mine.yaml\"}}");

  // builtin takes only a kind, so the name and the path are filled in separately.
  theme::ThemeKind base16 = theme::ThemeKind::builtin(theme::ThemeKind::Kind::CustomBase16);
  base16.custom = {"Base", "/home/me/base.yaml"};
  ASSERT_TRUE(update([&](AppContext& app) {
    return set_setting<theme::ThemeSettings, theme::SystemThemes>(app, {base16, theme::ThemeKind::builtin(theme::ThemeKind::Kind::Dark)});
  }));
  // The path given to base16 is absent from this text, which carries the name alone, whereas the
  // Custom theme written to the file above keeps its path.
  EXPECT_EQ(current("SelectedSystemThemes"), "{\"light\":{\"CustomBase16\":{\"name\":\"Base\"}},\"dark\":\"Dark\"}");

  // A theme synced by name loads with no path; the theme files resolve it.
  ASSERT_TRUE(update([](AppContext& app) { return apply(app, "Theme", "{\"CustomBase16\":{\"name\":\"Base\"}}", true); }));
  // The theme can be synced again: the refusal above went with the Custom kind, and this value is
  // a CustomBase16 theme identified by its name.
  EXPECT_TRUE(syncable());
  EXPECT_TRUE(update([](AppContext& app) {
    const auto& t = app.read_model(app.get_singleton_model<theme::ThemeSettings>()).get<theme::Theme>();
    return t.kind == theme::ThemeKind::Kind::CustomBase16 && t.custom.name == "Base" && t.custom.path.empty();
  }));
}

TEST_F(SettingsTest, AThemePathThatIsNotUtf8CannotBeWritten) {
  start();
  auto log = record<theme::ThemeSettings>("theme");
  // The byte 0xff cannot occur in UTF-8, so a path holding it has no valid JSON text. The escape
  // ends at the dot, which is not a hexadecimal digit.
  theme::ThemeKind broken = theme::ThemeKind::custom_theme("Mine", std::string("/tmp/\xff.yaml"));
  auto set = update([&](AppContext& app) {
    return set_setting<theme::ThemeSettings, theme::SystemThemes>(app, {broken, theme::ThemeKind::builtin(theme::ThemeKind::Kind::Dark)});
  });
  ASSERT_FALSE(set);
  EXPECT_TRUE(set.error().display().starts_with("Failed to write SelectedSystemThemes to storage"));
  // A failed write is not announced, so listeners do not hear of a value that was not stored.
  EXPECT_TRUE(lines(log).empty());
}

TEST_F(SettingsTest, APreferenceRecordRoundTripsInBothForms) {
  using kivo_core::settings::make_preference;
  using kivo_core::settings::Preference;
  namespace json = kivo_core::settings::json;
  // The value is passed as JSON text and embedded in the record as a JSON value, not as a string
  // with JSON inside. Enabled therefore keeps one pair of quotes, and the true further down stays
  // a boolean.
  auto global = make_preference("CursorBlink", "\"Enabled\"", kivo_core::settings::SyncToCloud::globally());
  ASSERT_TRUE(global);
  EXPECT_EQ(*json::encode(*global), "{\"storage_key\":\"CursorBlink\",\"value\":\"Enabled\",\"platform\":\"Global\"}");
  auto per_platform = make_preference("MiddleClickPasteEnabled", "true", kivo_core::settings::SyncToCloud::per_platform());
  // A per-platform record names the platform that made it, so this expected text holds when the
  // test runs on Linux.
  EXPECT_EQ(*json::encode(*per_platform), "{\"storage_key\":\"MiddleClickPasteEnabled\",\"value\":true,\"platform\":\"Linux\"}");
  // 13.0 is valid JSON, so the sync mode alone causes this error: a setting that is never synced
  // gets no record.
  EXPECT_EQ(make_preference("FontSize", "13.0", kivo_core::settings::SyncToCloud::never()).error(),
            "Cannot create a preference with SyncToCloud::Never");
  EXPECT_TRUE(make_preference("Theme", "{", kivo_core::settings::SyncToCloud::globally()).error().starts_with("Failed to parse preference value "));

  // The array form goes by position, in the order key, value, platform.
  EXPECT_EQ(*json::read<Preference>(" [\"CursorBlink\", \"Enabled\", \"Global\"] "), *global);
  // The object form goes by name, so the fields may come in a different order and the unknown id
  // is ignored. The platform may also be written as an object pairing its name with null.
  EXPECT_EQ(*json::read<Preference>("{\"platform\":{\"Global\":null},\"id\":7,\"value\":\"Enabled\",\"storage_key\":\"CursorBlink\"}"), *global);
  EXPECT_EQ(json::read<Preference>("{\"storage_key\":\"CursorBlink\",\"platform\":\"Global\"}").error(), "missing field `value`");
  // An array of two elements is too short, and after a complete record only whitespace may follow.
  EXPECT_FALSE(json::read<Preference>("[\"CursorBlink\",\"Enabled\"]"));
  EXPECT_FALSE(json::read<Preference>("[\"CursorBlink\",\"Enabled\",\"Global\"] x"));
}

TEST_F(SettingsTest, NewUserDefaultsApplyOnlyToAUserKnownNotToBeSetUp) {
  start();
  auto log = record<font::FontSettings>("font");
  // An empty optional stands for a user whose state is not known. It is treated like true, so
  // neither call changes the font settings.
  update([](AppContext& app) { apply_new_user_defaults(app, SignedInUser{std::nullopt}); });
  update([](AppContext& app) { apply_new_user_defaults(app, SignedInUser{true}); });
  EXPECT_TRUE(lines(log).empty());
  // Only false applies the defaults: the font size goes from 13.0 to 16.0 and is announced with
  // reason 1, like a change made on this machine.
  update([](AppContext& app) { apply_new_user_defaults(app, SignedInUser{false}); });
  EXPECT_EQ(current("FontSize"), "16.0");
  EXPECT_EQ(lines(log).front(), "font:1:1");
}

TEST_F(SettingsTest, TheChangelogRecordMarksEachVersionOnce) {
  write_file({{"ChangelogVersions", "{\"c\":true,\"alpha\":false}"}});
  start();
  update([](AppContext& app) {
    // A version recorded as false counts as not shown, so alpha can still be marked although its
    // key is already in the file.
    EXPECT_FALSE(changelog::changelog_shown("alpha", app));
    EXPECT_TRUE(changelog::changelog_shown("c", app));
    // b is new to the record, while alpha is already there as false; marking succeeds for both.
    EXPECT_TRUE(changelog::mark_changelog_shown("b", app));
    EXPECT_TRUE(changelog::mark_changelog_shown("alpha", app));
    EXPECT_TRUE(changelog::changelog_shown("b", app));
  });
  settle();
  // The keys are written in sorted order, not in the order of the file. b was added, alpha went
  // from false to true, and c was carried over.
  EXPECT_EQ(on_disk()["ChangelogVersions"], "{\"alpha\":true,\"b\":true,\"c\":true}");

  write_file({{"ChangelogVersions", "not json"}});
  // Starting again loads the replaced file, so the marks made above are no longer in the record.
  start();
  update([](AppContext& app) {
    EXPECT_FALSE(changelog::changelog_shown("b", app));
    // Marking fails when the record cannot be read and does not begin a new one, which is why the
    // stored text is still there unchanged afterwards.
    EXPECT_FALSE(changelog::mark_changelog_shown("b", app));
  });
  settle();
  EXPECT_EQ(on_disk()["ChangelogVersions"], "not json");
  EXPECT_TRUE(kivoui::testing::logged("Error deserializing changlog user default"));
}

}  // namespace
}  // namespace kivo::settings::testing
