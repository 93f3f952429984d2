/*
 * Checks the custom keybindings file and the log files on real files in scratch folders. For
 * keybindings, trigger text is parsed into keystrokes, saved under an action name and read back,
 * also while another process is being killed in the middle of writing. For logs, the record format
 * is checked directly, and rotation by running one child process after another against the same
 * state folder. The forked children never return into the test framework: they end by SIGKILL or
 * _exit.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "channel/state.h"
#include "keyboard/custom_keybindings.h"
#include "log.h"
#include "logging/logging.h"
#include "windowing/native/keystroke.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// The process id and the name keep the folders of parallel runs and of different tests apart.
// Whatever an earlier process with the same id left there is removed first, so a test starts with
// an empty folder.
fs::path scratch(const char* name) {
  fs::path dir = fs::temp_directory_path() / ("kivo-files-" + std::to_string(::getpid()) + "-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// A file that can't be opened reads as an empty string, so a missing log shows up as a failed
// comparison and not as an exception.
std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CustomKeybindings, TriggersParseAndSavesKeepOtherEntries) {
  auto dir = scratch("keys");
  fs::path file = dir / "keybindings.yaml";
  EXPECT_FALSE(keyboard::read_custom_keybindings(file));
  keyboard::save_custom_keybinding(file, "workspace:toggle_command_palette",
                                   keyboard::parse_persisted_trigger("ctrl-shift-k").value());
  // No trigger means the action is unbound. It is stored as the word "none", so that it stays
  // different from an action without an entry.
  keyboard::save_custom_keybinding(file, "find:next", std::nullopt);
  auto map = keyboard::read_custom_keybindings(file);
  ASSERT_TRUE(map);
  // The letter comes back in upper case, since a trigger with shift is stored in its normalised
  // form: "ctrl-shift-k" becomes "ctrl-shift-K".
  EXPECT_EQ(*map, (keyboard::KeybindingMap{{"find:next", "none"}, {"workspace:toggle_command_palette", "ctrl-shift-K"}}));
  keyboard::remove_custom_keybinding(file, "find:next");
  EXPECT_EQ(keyboard::read_custom_keybindings(file)->size(), 1u);

  // The result has two layers: an error if the text can't be parsed, and inside it an optional
  // that is empty for "none". Two spaces between keystrokes count as one separator, so this gives
  // two keystrokes, not three.
  EXPECT_EQ(keyboard::parse_persisted_trigger("ctrl-k  ctrl-c").value()->size(), 2u);
  EXPECT_FALSE(keyboard::parse_persisted_trigger("none").value());
  EXPECT_TRUE(keyboard::parse_persisted_trigger("  ").error().starts_with("No valid keystrokes were found in trigger: "));
  EXPECT_TRUE(keyboard::parse_persisted_trigger("ctrl-nosuchkey").error().starts_with("Failed to parse keystroke "));
  // The temporary stream is closed at the end of this statement, so the text is in the file before
  // the next read. The unclosed bracket makes it invalid YAML, which has to fail instead of
  // reading as an empty map.
  std::ofstream(file) << "[not, a, mapping";
  EXPECT_FALSE(keyboard::read_custom_keybindings(file));
  fs::remove_all(dir);
}

// What the user writes in the file matches the key press the platform reports for it, whatever
// the case of the letter written after "shift".
TEST(CustomKeybindings, AShiftedLetterMatchesTheKeyPressInEitherCase) {
  namespace native = kivoui::windowing::native;
  const auto pressed = [](const char* character, native::KeyModifiers modifiers) {
    native::NativeKeyEvent event;
    event.logical_key = {native::NativeKey::Kind::character, character};
    event.key_without_modifiers = event.logical_key;
    return native::keystroke_from_key_event(event, modifiers, false)->keystroke;
  };
  const native::KeyModifiers ctrl_shift{.shift = true, .ctrl = true};
  const native::KeyModifiers ctrl{.ctrl = true};
  // Besides the letter case, the rows cover modifiers in another order, a letter outside ASCII (ä
  // written, Ä pressed), a letter without shift, which stays lower case, and named keys, which
  // have no case to change.
  const struct {
    const char* written;
    kivoui::keymap::Keystroke press;
  } cases[] = {
      {"ctrl-shift-y", pressed("Y", ctrl_shift)},
      {"ctrl-shift-Y", pressed("Y", ctrl_shift)},
      {"shift-ctrl-\u00e4", pressed("\u00c4", ctrl_shift)},
      {"ctrl-y", pressed("y", ctrl)},
      {"ctrl-shift-up", kivoui::keymap::Keystroke{.ctrl = true, .shift = true, .key = "up"}},
      {"ctrl-shift-f5", kivoui::keymap::Keystroke{.ctrl = true, .shift = true, .key = "f5"}},
  };
  for (const auto& c : cases) {
    auto trigger = keyboard::parse_persisted_trigger(c.written);
    // Both layers are checked before the access below: the text parsed, and it was not "none".
    ASSERT_TRUE(trigger && *trigger) << c.written;
    EXPECT_EQ((**trigger)[0], c.press) << c.written;
  }
}

// A writer killed at any moment leaves the old content or the new, never an empty or torn file.
TEST(CustomKeybindings, AKillDuringTheWriteLeavesOldOrNewContent) {
  auto dir = scratch("kill");
  fs::path file = dir / "keybindings.yaml";
  keyboard::KeybindingMap old_map{{"a:old", "ctrl-a"}};
  ASSERT_TRUE(keyboard::write_custom_keybindings(file, old_map));
  keyboard::KeybindingMap new_map;
  // Two thousand entries make the write long enough for a kill to land inside it, and far
  // different in size from the single old entry.
  for (int i = 0; i < 2000; ++i) new_map["action:" + std::to_string(i)] = "ctrl-shift-k";
  for (int round = 0; round < 20; ++round) {
    pid_t writer = ::fork();
    if (writer == 0) {
      // The child never leaves this loop, so it can't run on into the rest of the test.
      for (;;) {
        keyboard::write_custom_keybindings(file, new_map);
        keyboard::write_custom_keybindings(file, old_map);
      }
    }
    // Let it get into a write; the kill lands wherever it is.
    for (int reads = 0; reads < 3 + round; ++reads) (void)keyboard::read_custom_keybindings(file);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    // The writer has been waited for, so nothing touches the file any more and this reads exactly
    // what the kill left behind.
    auto map = keyboard::read_custom_keybindings(file);
    ASSERT_TRUE(map) << "round " << round << ": " << read_file(file).size() << " bytes";
    EXPECT_TRUE(*map == old_map || *map == new_map) << "round " << round;
  }
  fs::remove_all(dir);
}

TEST(Logging, FileRecordsAreUtcSecondsLevelAndMessage) {
  auto time = std::chrono::system_clock::from_time_t(1798329600);  // 2026-12-27T00:00:00Z
  // Fractions of a second are cut off, not rounded: 999 ms past midnight is still 00:00:00.
  EXPECT_EQ(logging::format_file_record(time + std::chrono::milliseconds(999), spdlog::level::warn, "careful"),
            "2026-12-27T00:00:00Z [WARN] careful\n");
  EXPECT_EQ(logging::format_file_record(time, spdlog::level::err, "x"), "2026-12-27T00:00:00Z [ERROR] x\n");
}

// In a child, because a process installs its logger once.
TEST(Logging, InitWritesTheLogFileAndRotationKeepsFiveOldLogs) {
  auto dir = scratch("logs");
  // Seven runs are one more than the current log and five old ones can hold. Afterwards run 6 is
  // in kivo.log, runs 5 to 1 are in .old.0 to .old.4, and run 0 is gone.
  for (int run = 0; run < 7; ++run) {
    pid_t child = ::fork();
    if (child == 0) {
      ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
      ::unsetenv("CI");
      ::unsetenv("KIVO_INTEGRATION");
      kivo_core::channel::ChannelState::init(kivo_core::channel::build_config());
      // Exit code 2 reports that logging to a file was off or failed to start; the parent turns it
      // into the message about the terminal.
      if (!logging::should_log_to_file() || !logging::init(false)) _exit(2);
      // As the run sequence does once the process holds the instance lock.
      logging::start_own_log();
      kivo::log::get("kivo::test")->info("run {}", run);
      logging::rotate_logs();
      _exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test's output must not be a terminal";
  }
  // The parent never set up logging itself. It needs the channel state and the children's state
  // folder only to work out the same log directory.
  kivo_core::channel::ChannelState::init(kivo_core::channel::build_config());
  ::setenv("XDG_STATE_HOME", dir.c_str(), 1);
  fs::path logs = logging::log_directory();
  ::unsetenv("XDG_STATE_HOME");
  std::string name = "kivo.log";
  EXPECT_TRUE(read_file(logs / name).ends_with("] run 6\n")) << read_file(logs / name);
  EXPECT_TRUE(read_file(logs / (name + ".old.0")).ends_with("[INFO] run 5\n"));
  EXPECT_TRUE(read_file(logs / (name + ".old.4")).ends_with("[INFO] run 1\n"));
  EXPECT_FALSE(fs::exists(logs / (name + ".old.5")));
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kivo
