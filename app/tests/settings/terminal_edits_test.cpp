// Edits of the terminal's setting groups: the hotkey window, the kivoify lists and patterns, and
// the shared session's inactivity stages.
#include <tuple>

#include "../../../ui/tests/captured_log.h"
#include "settings/keys_settings.h"
#include "features/feature_flag.h"
#include "settings/kivoify_settings.h"
#include "settings/shared_session_settings.h"
#include "settings_fixture.h"

namespace kivo::settings::testing {
namespace {

namespace keys = terminal::keys_settings;
namespace kivoify = terminal::kivoify::settings;
namespace shared = terminal::shared_session::settings;
using std::chrono::seconds;

template <class G, class F>
auto edit(AppContext& app, F&& f) {
  // The callback runs inside the model's update and receives both the group and its context, which
  // the setters need as their last argument.
  return app.update_model(app.get_singleton_model<G>(), std::forward<F>(f));
}

TEST_F(SettingsTest, TheHotkeyWindowMovesOnlyOnceItsPlaceIsStored) {
  start();
  std::vector<PinPosition> moved_to;
  // The callback records the position from the settings it is handed, so moved_to shows both
  // whether the window would move and where to.
  keys::KeysSettings::RepositionWindow reposition = [&](const QuakeModeSettings& s) {
    moved_to.push_back(s.active_pin_position);
  };
  update([&](AppContext& app) {
    edit<keys::KeysSettings>(app, [&](keys::KeysSettings& k, auto& cx) { k.set_quake_mode_pin_position(PinPosition::Left, reposition, cx); });
  });
  // The move is checked before settle(), so the callback has to run within the setter's own
  // update.
  EXPECT_EQ(moved_to, std::vector<PinPosition>{PinPosition::Left});
  update([&](AppContext& app) {
    // An empty height means keep the present one. The side in use is Left, so only its width
    // changes, to 55, and its height stays 100.
    edit<keys::KeysSettings>(app, [&](keys::KeysSettings& k, auto& cx) { k.set_quake_mode_size_percentages(55, std::nullopt, reposition, cx); });
  });
  settle();
  const std::string stored = on_disk()["QuakeModeSettings"];
  // The full text is compared, so the order of the fields, the nulls for unset options and the
  // untouched sizes of the other three sides are all fixed by this test.
  EXPECT_EQ(stored,
            "{\"keybinding\":null,\"active_pin_position\":\"Left\",\"pin_position_to_size_percentages\":{\"Top\":{"
            "\"width\":100,\"height\":30},\"Bottom\":{\"width\":100,\"height\":30},\"Left\":{\"width\":55,\"height\":"
            "100},\"Right\":{\"width\":40,\"height\":100}},\"pin_screen\":null,\"hide_window_when_unfocused\":true}");

  // A store that cannot be read refuses the change: the window stays where the setting says.
  fs::remove(file());
  fs::create_directories(file());  // the preference file is now a folder
  // The restart must get through with an unreadable store, because the refusal is expected only
  // from the setter that follows.
  start();
  // The earlier move to Left is dropped from the record, so anything found in it below comes from
  // the refused change.
  moved_to.clear();
  update([&](AppContext& app) {
    edit<keys::KeysSettings>(app, [&](keys::KeysSettings& k, auto& cx) { k.set_quake_mode_pin_position(PinPosition::Right, reposition, cx); });
  });
  EXPECT_TRUE(moved_to.empty());
  EXPECT_EQ(current("QuakeModeSettings").find("\"Right\"}"), std::string::npos);
  fs::remove_all(file());
}

TEST_F(SettingsTest, TheGlobalHotkeyModeSetsEachSwitchInItsOrder) {
  start();
  auto log = record<keys::KeysSettings>("keys");
  update([](AppContext& app) {
    edit<keys::KeysSettings>(app, [](keys::KeysSettings& k, auto& cx) { k.set_global_hotkey_mode(keys::GlobalHotkeyMode::QuakeMode, cx); });
  });
  update([](AppContext& app) {
    edit<keys::KeysSettings>(app, [](keys::KeysSettings& k, auto& cx) { k.set_global_hotkey_mode(keys::GlobalHotkeyMode::ActivationHotkey, cx); });
  });
  std::vector<std::string> group_lines;
  // The recorder also hears the settings manager, so its lines are left out and only the order of
  // the group's own events is compared.
  for (const auto& line : lines(log)) {
    if (line.starts_with("keys:")) group_lines.push_back(line);
  }
  // The first mode writes both switches (neither was stored yet); the second flips both.
  EXPECT_EQ(group_lines, (std::vector<std::string>{"keys:1:1", "keys:2:1", "keys:1:1", "keys:2:1"}));
  EXPECT_EQ(current("ActivationHotkeyEnabled"), "true");
  ASSERT_TRUE(update([](AppContext& app) {
    return app.update_model(app.get_singleton_model<SettingsManager>(), [&](SettingsManager& m, auto&) {
      // The keybinding enters as text through the manager, by its storage key, and must come back
      // byte for byte, with the same field order.
      return m.update("ActivationHotkeyKeybinding",
                      "{\"ctrl\":true,\"alt\":false,\"shift\":false,\"cmd\":false,\"meta\":false,\"key\":\"`\"}", true, app);
    });
  }));
  EXPECT_EQ(current("ActivationHotkeyKeybinding"),
            "{\"ctrl\":true,\"alt\":false,\"shift\":false,\"cmd\":false,\"meta\":false,\"key\":\"`\"}");
}

TEST(QuakeModeValue, ReadsWhatEarlierVersionsWrote) {
  namespace json = kivo_core::settings::json;
  // The keybinding and screen are absent and read as empty, the unknown field is ignored, and a
  // width of 150 is kept as it stands: reading a size does not hold it to 100.
  auto read = json::read<QuakeModeSettings>(
      "{\"active_pin_position\":\"Bottom\",\"pin_position_to_size_percentages\":{\"Bottom\":{\"width\":150,\"height\":20}},"
      "\"hide_window_when_unfocused\":false,\"other\":1}");
  ASSERT_TRUE(read) << read.error();
  EXPECT_FALSE(read->keybinding);
  EXPECT_FALSE(read->pin_screen);
  EXPECT_EQ(read->pin_position_to_size_percentages.at(PinPosition::Bottom), (SizePercentages{150, 20}));
  // Only the optional fields may be absent. Here hide_window_when_unfocused is missing, so the
  // whole value is refused rather than completed with a default.
  EXPECT_FALSE(json::read<QuakeModeSettings>("{\"active_pin_position\":\"Top\",\"pin_position_to_size_percentages\":{}}"));
  EXPECT_FALSE(json::read<QuakeModeSettings>("{\"active_pin_position\":\"Middle\",\"pin_position_to_size_percentages\":{},"
                                             "\"hide_window_when_unfocused\":true}"));
  // A value may also be an array with its fields in order, but then all five must be present, even
  // the optional ones, so three elements are an error.
  EXPECT_EQ(json::read<QuakeModeSettings>("[null,\"Top\",{}]").error(),
            "invalid length 3, expected struct QuakeModeSettings with 5 elements");
  // The same array form with five elements is accepted, null standing for no keybinding, and an
  // empty table of sizes is no error.
  auto screen = json::read<QuakeModeSettings>("[null,\"Top\",{},{\"External\":7},true]");
  ASSERT_TRUE(screen);
  EXPECT_EQ(screen->pin_screen, (PinScreen{7}));
  EXPECT_FALSE(json::read<PinScreen>("{\"External\":-1}"));

  QuakeModeSettings left = QuakeModeSettings::default_value();
  left.active_pin_position = PinPosition::Left;
  // Without an entry for the active side, setting a size has to create one: the given width of 60
  // is used, and the height comes out as 100, the same as Left has by default.
  left.pin_position_to_size_percentages.erase(PinPosition::Left);
  left.set_active_size(60, std::nullopt);
  EXPECT_EQ(left.pin_position_to_size_percentages.at(PinPosition::Left), (SizePercentages{60, 100}));
}

TEST_F(SettingsTest, KivoifyListsKeepTheirCompiledPatternsInStep) {
  // After C++ and JSON unescaping the first pattern ends in \b, a word boundary. The second is an
  // unclosed group that cannot compile, and null is not a list at all.
  write_file({{"AddedSubshellCommands", "[\"^nix-shell\\\\b\",\"(\"]"}, {"SshHostsDenylist", "null"}});
  start();
  EXPECT_TRUE(kivoui::testing::logged("Failed to parse stored value for setting SshHostsDenylist"));
  // The group is looked up again on each call, so every check sees the state after the latest
  // edit. The call needs this-> because the lambda has the same name as the fixture's method.
  auto group = [&](const AppContext& app) -> const kivoify::KivoifySettings& { return this->group<kivoify::KivoifySettings>(app); };
  read([&](const AppContext& app) {
    // The broken pattern keeps its place, so positions in the compiled list match positions in the
    // stored one, which removal by index relies on.
    ASSERT_EQ(group(app).added_subshell_command_regexes().size(), 2u);
    EXPECT_FALSE(group(app).added_subshell_command_regexes()[1].compiled());
    // The pattern is anchored at the start, so the leading spaces must be trimmed before matching.
    // In the next check \b fails because a letter follows the second l.
    EXPECT_TRUE(group(app).is_subshell_command("  nix-shell --pure "));
    EXPECT_FALSE(group(app).is_subshell_command("nix-shellx"));
  });

  // What the terminal offers to kivoify: subshells, the user's commands, SSH wrappers (while the
  // tmux wrapper is off) and, when asked, interactive SSH logins; a denylisted command is the
  // trimmed command itself.
  read([&](const AppContext& app) {
    const kivoify::KivoifySettings& k = group(app);
    // Each row is a command, whether SSH is asked for, and the answer. A login with a remote
    // command, ssh host uptime, is no candidate even when asked, and the gcloud answer is taken
    // from the feature flag so the test holds with the flag on or off.
    for (const auto& [command, ssh, candidate] : std::vector<std::tuple<std::string, bool, bool>>{
             {" /usr/bin/zsh ", false, true}, {"command bash", false, true}, {"nix-shell -p go", false, true},
             {"bash script.sh", false, false}, {"wsl --list", false, false}, {"wsl.exe -d Ubuntu", false, true},
             {"ssh host", false, false}, {"ssh host", true, true}, {"ssh host uptime", true, false},
             {"gcloud compute ssh vm", false, !kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::SSHTmuxWrapper)}}) {
      EXPECT_EQ(k.is_kivoify_candidate(command, ssh), candidate) << command << (ssh ? " with SSH" : "");
    }
  });
  update([](AppContext& app) {
    edit<kivoify::KivoifySettings>(app, [](kivoify::KivoifySettings& k, auto& cx) { k.denylist_subshell_command("bash ", cx); });
  });
  read([&](const AppContext& app) {
    EXPECT_TRUE(group(app).is_denylisted_subshell_command(" bash"));
    // The comparison covers the whole trimmed command, so adding an argument makes it a different
    // command that is not denied.
    EXPECT_FALSE(group(app).is_denylisted_subshell_command("bash -l"));
  });

  update([](AppContext& app) {
    edit<kivoify::KivoifySettings>(app, [](kivoify::KivoifySettings& k, auto& cx) {
      k.denylist_ssh_host("\u00a0prod-.*\u3000", cx);  // no-break and ideographic spaces trim too
      k.denylist_ssh_host("prod-.*", cx);
    });
  });
  settle();
  // Both entries are stored trimmed, and the second is kept although it equals the first: adding
  // does not remove duplicates.
  EXPECT_EQ(on_disk()["SshHostsDenylist"], "[\"prod-.*\",\"prod-.*\"]");
  read([&](const AppContext& app) { EXPECT_TRUE(group(app).is_denylisted_ssh_host("prod-db")); });
  // A host the user asked never to kivoify again stands for that one name, whatever it holds.
  update([](AppContext& app) {
    edit<kivoify::KivoifySettings>(app, [](kivoify::KivoifySettings& k, auto& cx) {
      k.never_kivoify_host(" db.prod ", cx);
      k.never_kivoify_host("a+b(c", cx);
    });
  });
  read([&](const AppContext& app) {
    // The name is matched literally and in full: the dot does not stand for any character, longer
    // names on either side do not match, and a+b(c works although it would be a broken pattern.
    // The earlier prod-.* entry matches none of these hosts.
    for (const auto& [host, denied] : std::vector<std::pair<std::string, bool>>{
             {"db.prod", true}, {"dbxprod", false}, {"db.prod.internal", false}, {"my-db.prod", false},
             {"a+b(c", true}, {"aab(c", false}}) {
      EXPECT_EQ(group(app).is_denylisted_ssh_host(host), denied) << host;
    }
  });

  // A row drawn before the list changed names an entry that is no longer there: nothing goes.
  update([](AppContext& app) {
    // Removal needs the index and the text to agree. Index 1 holds the open parenthesis, not
    // nix-shell, and index 5 is past the end, so both calls leave the list alone.
    edit<kivoify::KivoifySettings>(app, [](kivoify::KivoifySettings& k, auto& cx) {
      k.remove_added_subshell_command(1, "nix-shell", cx);
      k.remove_added_subshell_command(5, "(", cx);
    });
  });
  EXPECT_EQ(current("AddedSubshellCommands"), "[\"^nix-shell\\\\b\",\"(\"]");
  update([](AppContext& app) {
    edit<kivoify::KivoifySettings>(app, [](kivoify::KivoifySettings& k, auto& cx) { k.remove_added_subshell_command(1, "(", cx); });
  });
  read([&](const AppContext& app) { EXPECT_EQ(group(app).added_subshell_command_regexes().size(), 1u); });

  // This clears the setting by its storage key through the manager and not through the group's own
  // methods, and the compiled patterns must still be emptied with it.
  update([](AppContext& app) {
    auto manager = app.get_singleton_model<SettingsManager>();
    app.read_model(manager).clear("AddedSubshellCommands", app);
  });
  read([&](const AppContext& app) { EXPECT_TRUE(group(app).added_subshell_command_regexes().empty()); });
}

TEST(UserPatterns, APatternFromAnotherDeviceCannotStallTheSearch) {
  const auto catastrophic = kivoify::UserPattern::compile("^(a+)+$");
  ASSERT_TRUE(catastrophic.compiled());
  // The forty letters can be split between the nested repeats in about 2^39 ways, and the final !
  // makes every one fail, so an unbounded backtracking search would try them all.
  const std::string text = std::string(40, 'a') + "!";
  const auto began = std::chrono::steady_clock::now();
  // Running into the limit counts as no match. The pattern itself compiled, so the protection acts
  // during the search and not at compile time.
  EXPECT_FALSE(catastrophic.matches(text));
  EXPECT_LT(std::chrono::steady_clock::now() - began, seconds(2)) << "the match limit ends the search";
  EXPECT_FALSE(kivoify::UserPattern::compile(std::string(kivoify::max_user_pattern_length + 1, 'a')).compiled());
  // A hundred nested groups are well formed, yet compile() turns them down.
  EXPECT_FALSE(kivoify::UserPattern::compile(std::string(100, '(') + std::string(100, ')')).compiled());
  // Unicode classes, and text that is not UTF-8 is searched rather than refused.
  EXPECT_TRUE(kivoify::UserPattern::compile("^\\w+$").matches("d\u00e9j\u00e0"));
  EXPECT_TRUE(kivoify::UserPattern::compile("shell").matches("\xff shell"));
}

TEST(BuiltinSubshellPatterns, MatchTheShellsContainersAndProjectShells) {
  // The pairs mark the edges: a bare shell counts but one with an argument does not, a docker
  // command needs a shell at its end, an em space separates words, and é continues the word exec.
  // For flox, -v may precede activate, but an option with a separate value may not.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"zsh", true}, {"fish", true}, {"/usr/bin/zsh", true}, {"zsh -l", false}, {"./v\u00e9nv/bash", true},
      {"docker run -it ubuntu bash", true}, {"docker exec -it web 'zsh'", true}, {"docker run ubuntu", false},
      {"poetry shell", true}, {"pipenv\u2003shell", true}, {"aws-vault exec prod", true}, {"aws-vault exec\u00e9", false},
      {"flox activate", true}, {"flox -v activate", true}, {"flox -d dir activate", false},
  };
  for (const auto& [command, subshell] : cases) EXPECT_EQ(kivoify::matches_builtin_subshell_pattern(command), subshell) << command;
  for (const std::string wsl : {"wsl", "wsl.exe", "wsl -d Ubuntu"}) EXPECT_TRUE(kivoify::is_wsl_subshell_command(wsl)) << wsl;
  // Options that manage WSL open no shell, and wslconfig only begins with the same letters.
  for (const std::string wsl : {"wsl --list", "wsl --shutdown", "wsl --install-foo", "wslconfig"}) {
    EXPECT_FALSE(kivoify::is_wsl_subshell_command(wsl)) << wsl;
  }
}

TEST_F(SettingsTest, SharedSessionPeriodsAreHeldAndOrderedStagesNeverGoNegative) {
  // A period can be written as an array of seconds and nanoseconds or as an object with its fields
  // in either order.
  write_file({{"InactivityPeriodBeforeWarning", "[1200,0]"}, {"InactivityPeriodBeforeRevokingRoles", "{\"nanos\":0,\"secs\":600}"}});
  start();
  auto stages = [&] {
    return read([&](const AppContext& app) { return shared::inactivity_stages(group<shared::SharedSessionSettings>(app)); });
  };
  // Each stage is a difference between periods: revoke comes after 600 s, the warning 1200 - 600 =
  // 600 s later, and the countdown lasts 1800 - 1200 = 600 s, with 1800 being the default end.
  EXPECT_EQ(stages().revoke, seconds(600));
  EXPECT_EQ(stages().warn, seconds(600));
  EXPECT_EQ(stages().countdown, seconds(600));
  EXPECT_EQ(current("InactivityPeriodBeforeEndingSession"), "{\"secs\":1800,\"nanos\":0}");

  // A huge period from the cloud cannot switch revocation off.
  auto from_cloud = [&](std::string key, std::string text) {
    return update([&](AppContext& app) {
      return app.update_model(app.get_singleton_model<SettingsManager>(),
                              [&](SettingsManager& m, auto&) { return m.update(key, text, true, app); });
    });
  };
  // This is the largest period that can be read, since its nanoseconds stay just under a full
  // second. It is accepted as a value, and the stage derived from it is held to 24 hours.
  ASSERT_TRUE(from_cloud("InactivityPeriodBeforeRevokingRoles", "{\"secs\":18446744073709551615,\"nanos\":999999999}"));
  EXPECT_EQ(stages().revoke, seconds(24 * 60 * 60));
  // Periods in reverse order: every later stage follows at once.
  EXPECT_EQ(stages().warn, seconds(0));
  // The countdown is still 1800 - 1200, so the huge revocation period does not affect it.
  EXPECT_EQ(stages().countdown, seconds(600));
  // One more nanosecond makes a full second, which carries into a seconds count already at its
  // 64-bit maximum, so this text is refused.
  EXPECT_FALSE(from_cloud("InactivityPeriodBeforeWarning", "{\"secs\":18446744073709551615,\"nanos\":1000000000}"))
      << "overflow deserializing Duration";
}

}  // namespace
}  // namespace kivo::settings::testing
