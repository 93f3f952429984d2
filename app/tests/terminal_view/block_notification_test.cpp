// The text of a finished command's desktop notification, and when one is sent.
#include <gtest/gtest.h>

#include "terminal/view/block_notification.h"

namespace kivo::terminal::view {
namespace {

using namespace std::chrono_literals;

// One call and its expected text. An absent ending stands for a command that has not finished and
// is waiting for a password.
struct TextCase {
  std::optional<BlockEnding> ending;
  std::string command;
  std::string output;
  NotificationText expected;
};

TEST(BlockNotification, TitleAndBodyStayWithinTheirLengths) {
  const std::string sixty(60, 'x');
  const std::string long_output = std::string(200, 'a') + std::string(100, 'b');
  const std::string exactly_120(120, 'o');
  // One character over the limit. The three dots need room too, so the z and three of the o are
  // cut and 117 remain.
  const std::string over_120 = "z" + std::string(120, 'o');
  // Titles hold at most 40 characters and bodies 120, with quotes, dots and fixed words counted. "
  // finished after 2s" takes 18, the quotes 2 and the dots 3, which leaves 17 for the command.
  // "Latest output: ..." takes 18 of the body, which leaves the last 102 characters of output: two
  // a and a hundred b. Durations are rounded: 2600ms reads 3s, and 420ms reads 0.4s.
  const TextCase cases[] = {
      {BlockEnding{2600ms, true}, "ls -la", "total 0", {"'ls -la' finished after 3s", "total 0"}},
      {BlockEnding{420ms, false}, "make", "", {"'make' failed after 0.4s", ""}},
      // " failed after 12s" leaves 18 characters of the command: 40 in all.
      {BlockEnding{12s, false}, sixty, "", {"'" + std::string(18, 'x') + "...' failed after 12s", ""}},
      {BlockEnding{1s, true}, "  echo a\necho b  ", "", {"'echo a\\necho b' finished after 1s", ""}},
      // Line feeds of the output become blanks; the body keeps the last characters.
      {std::nullopt, "sudo ls", long_output,
       {"'sudo ls' is waiting for a password", "Latest output: ..." + std::string(2, 'a') + std::string(100, 'b')}},
      {BlockEnding{5s, true}, "cat", exactly_120, {"'cat' finished after 5s", exactly_120}},
      {BlockEnding{5s, true}, "cat", over_120, {"'cat' finished after 5s", "..." + std::string(117, 'o')}},
      {BlockEnding{5s, true}, "cat", "one\ntwo\n", {"'cat' finished after 5s", "one two"}},
      {std::nullopt, "ssh host", "", {"'ssh host' is waiting for a password", "Latest output: "}},
      // Cut by characters: a multi-byte character is never split.
      {BlockEnding{2s, true}, std::string(30, 'x') + "\u00e9\u00e9\u00e9\u00e9\u00e9", "",
       {"'" + std::string(17, 'x') + "...' finished after 2s", ""}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.command);
    const NotificationText text = block_notification_text(c.ending, c.command, c.output);
    EXPECT_EQ(text.title, c.expected.title);
    EXPECT_EQ(text.body, c.expected.body);
  }
}

TEST(BlockNotification, OnlyLongCommandsOfAWindowNotInFrontAreAnnounced) {
  ::kivo::settings::NotificationsSettings on;
  on.mode = ::kivo::settings::NotificationsMode::Enabled;
  on.long_running_threshold = ::kivo::settings::Duration::seconds(10);
  // The threshold is inclusive: exactly 10s is announced and 9s is not. The last argument says
  // whether the window is in front, and true silences even a 60s command.
  EXPECT_TRUE(should_notify_finished_block(on, 10s, false));
  EXPECT_FALSE(should_notify_finished_block(on, 9s, false));
  EXPECT_FALSE(should_notify_finished_block(on, 60s, true));
  ::kivo::settings::NotificationsSettings long_off = on;
  // This switch alone is enough to stop the notification, though the mode stays Enabled.
  long_off.is_long_running_enabled = false;
  EXPECT_FALSE(should_notify_finished_block(long_off, 60s, false));
  // Enabled is the one mode that announces; a user who has not chosen yet, Unset, gets nothing.
  for (const auto mode : {::kivo::settings::NotificationsMode::Unset, ::kivo::settings::NotificationsMode::Dismissed,
                          ::kivo::settings::NotificationsMode::Disabled}) {
    ::kivo::settings::NotificationsSettings off = on;
    off.mode = mode;
    EXPECT_FALSE(should_notify_finished_block(off, 60s, false));
  }
}

}  // namespace
}  // namespace kivo::terminal::view
