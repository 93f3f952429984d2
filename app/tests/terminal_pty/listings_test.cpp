/*
 * Checks the parsers that turn what a shell prints about its executables, aliases and
 * abbreviations into names and maps, and the helpers that compare first words and shorten home
 * paths. The tests pass literal text to free functions and compare the returned values, so no
 * shell runs and no state carries over between them.
 */
#include <gtest/gtest.h>

#include "terminal/shell/command_words.h"
#include "terminal/shell/listings.h"

namespace kivo::terminal {
namespace {

using model::session::CommandExitStatus;
using model::session::CommandOutput;

TEST(ExecutableNames, PerShellFormat) {
  auto ok = [](std::string text) { return model::session::CommandResult(CommandOutput{std::move(text), CommandExitStatus::Success}); };
  EXPECT_EQ(shell::parse_executable_names(ShellType::Bash, ok("ls\r\ngit\n"), false), (std::vector<std::string>{"ls", "git"}));
  // With the last argument true, a.dll is dropped and Git.EXE gives two names, the one without its
  // extension first.
  EXPECT_EQ(shell::parse_executable_names(ShellType::Bash, ok("a.dll\nGit.EXE\n"), true),
            (std::vector<std::string>{"Git", "Git.EXE"}));
  // Fish puts a description after a tab, and it decides the outcome: "function" drops foo, while
  // "Executable, 2kB" keeps bar.
  EXPECT_EQ(shell::parse_executable_names(ShellType::Fish, ok("ls\tcommand\nfoo\tfunction\nbar\tExecutable, 2kB\n"), false),
            (std::vector<std::string>{"ls", "bar"}));
  EXPECT_TRUE(shell::parse_executable_names(ShellType::Zsh, CommandOutput{"x", CommandExitStatus::Failure}, false).empty());
}

TEST(Aliases, PerShellFormatWithQuotingRemoved) {
  auto bash = shell::parse_aliases(ShellType::Bash, "alias ll='ls -l'\nalias two='a\nb'\nalias q=\"it's\"");
  EXPECT_EQ(bash.at("ll"), "ls -l");
  // A quoted value may run over a line break, so aliases can't be found by splitting at newlines
  // alone.
  EXPECT_EQ(bash.at("two"), "a\nb");
  EXPECT_EQ(bash.at("q"), "it's");
  auto zsh = shell::parse_aliases(ShellType::Zsh, "gs='git status'\nnoequals\n");
  EXPECT_EQ(zsh.size(), 1u);
  EXPECT_EQ(zsh.at("gs"), "git status");
  auto pwsh = shell::parse_aliases(ShellType::PowerShell, "ls -> Get-ChildItem\nempty ->  \n");
  EXPECT_EQ(pwsh.size(), 1u);
  auto abbr = shell::parse_fish_abbreviations("abbr -a -- gco git checkout # note\nabbr broken\n");
  EXPECT_EQ(abbr.at("gco"), "git checkout");
  EXPECT_FALSE(shell::unescape("'open"));
  EXPECT_EQ(shell::unescape("a\\").error(), "invalid escape at char 1 in string a\\");
}

TEST(CommandWords, FirstWordAndHomeDisplay) {
  EXPECT_FALSE(first_word_differs("ls", "   ls -la"));
  EXPECT_TRUE(first_word_differs("ls", "lsd"));
  // U+3000 counts as white space, which leaves no first word here, and that is not reported as a
  // difference.
  EXPECT_FALSE(first_word_differs("ls", " \xE3\x80\x80 "));
  EXPECT_FALSE(first_word_differs("ls", "\xC2\xA0ls\tx"));
  EXPECT_EQ(strip_home_for_display("/home/me", "/home/me"), "~");
  EXPECT_EQ(strip_home_for_display("/home/me/src", "/home/me"), "~/src");
  EXPECT_EQ(strip_home_for_display("/home/meg", "/home/me"), "/home/meg");
  EXPECT_EQ(strip_home_for_display(std::nullopt, "/home/me"), ">");
  // A shell without $HOME reports an empty home: no path is shortened.
  EXPECT_EQ(strip_home_for_display("/root", std::string()), "/root");
}

}  // namespace
}  // namespace kivo::terminal
