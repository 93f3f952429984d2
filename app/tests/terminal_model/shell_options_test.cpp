// The session's two decisions from the shell's reported options: autocd, and whether a command
// goes into the history.
#include <gtest/gtest.h>

#include "terminal/model/session/session_info.h"

namespace kivo::terminal::model::session {
namespace {

// Only the shell type and its options are filled in, as the decisions tested here rest on these
// two. A missing option set means that the shell reported none.
Session session(ShellType type, std::optional<std::set<std::string>> options) {
  SessionInfo info;
  info.shell.shell_type = type;
  info.shell.options = std::move(options);
  return Session(std::move(info), nullptr);
}

// The option name is compared with its case, so AUTOCD does not count. Fish has autocd without
// reporting anything, while PowerShell stays off even if the option is listed.
TEST(ShellOptions, AutocdByShell) {
  EXPECT_TRUE(session(ShellType::Zsh, std::set<std::string>{"autocd"}).is_autocd_enabled());
  EXPECT_FALSE(session(ShellType::Zsh, std::set<std::string>{"AUTOCD"}).is_autocd_enabled());
  EXPECT_FALSE(session(ShellType::Bash, std::nullopt).is_autocd_enabled());
  EXPECT_TRUE(session(ShellType::Fish, std::nullopt).is_autocd_enabled());
  EXPECT_FALSE(session(ShellType::PowerShell, std::set<std::string>{"autocd"}).is_autocd_enabled());
}

// A leading space hides a command in zsh with histignorespace, and in bash when histcontrol holds
// ignorespace, alone or in a colon-separated list, or ignoreboth. With ignoredups alone " ls" is
// still recorded, as it is in fish. Blank commands are left out whatever the options say.
TEST(ShellOptions, CommandsStartingWithASpaceAndBlankOnes) {
  struct Case {
    ShellType shell;
    std::optional<std::set<std::string>> options;
    std::string command;
    bool recorded;
  } cases[] = {
      {ShellType::Zsh, std::set<std::string>{"histignorespace"}, " ls", false},
      {ShellType::Zsh, std::set<std::string>{"histignorespace"}, "ls", true},
      {ShellType::Bash, std::set<std::string>{"!histcontrol=ignoredups:ignorespace"}, " ls", false},
      {ShellType::Bash, std::set<std::string>{"!histcontrol=ignoreboth"}, " ls", false},
      {ShellType::Bash, std::set<std::string>{"!histcontrol=ignoredups"}, " ls", true},
      {ShellType::Bash, std::set<std::string>{"autocd"}, " ls", true},
      {ShellType::Bash, std::nullopt, " ls", true},
      {ShellType::Fish, std::set<std::string>{}, " ls", true},
      {ShellType::Zsh, std::set<std::string>{}, "   ", false},
      {ShellType::Fish, std::nullopt, "\t\n", false},
  };
  for (const auto& c : cases) {
    // The command is added to a failure message, since the loop runs the same expectation for
    // every row.
    SCOPED_TRACE(c.command);
    EXPECT_EQ(session(c.shell, c.options).should_record_in_history(c.command), c.recorded);
  }
}

}  // namespace
}  // namespace kivo::terminal::model::session
