#include <gtest/gtest.h>

#include <string>

#include "support/real_shell.h"

#include "terminal/bootstrap/init_script.h"
#include "terminal/model/block/serialized_block.h"

namespace {

using kivo::terminal::model::block::encode_hex;

using kivo::terminal::ShellType;
using kivo::test::RealShell;

std::string title(std::string_view text) { return "\x1b]0;" + std::string(text) + "\x07"; }

// Output of one typed line, up to the marker the line echoes ("$((n))" reads back as n, so the
// echoed command line itself never matches).
std::string run(RealShell& shell, std::string_view line, int n) {
  const std::size_t from = shell.output().size();
  shell.type(std::string(line) + "; echo mark-$((" + std::to_string(n) + "))\n");
  const std::string marker = "mark-" + std::to_string(n);
  EXPECT_TRUE(shell.read_until_output(marker)) << line;
  return shell.output().substr(from);
}

TEST(ZshJobTitle, FgIsTitledWithTheNamedJobsCommand) {
  if (!kivo::test::installed_shell(ShellType::Zsh)) GTEST_SKIP() << "zsh is not installed";
  RealShell shell(ShellType::Zsh);
  ASSERT_TRUE(shell.read_until_output(encode_hex("InitShell"))) << shell.output();
  shell.type(kivo::terminal::bootstrap::load_script_asset(ShellType::Zsh));
  ASSERT_TRUE(shell.read_until_output(encode_hex("Bootstrapped"))) << shell.output();
  run(shell, "sleep 101 &", 0);
  run(shell, "tail -f /dev/null &", 1);

  const struct {
    std::string_view spec;
    std::string_view command;  // empty: no job, the title is left alone
  } cases[] = {
      {"", "tail -f /dev/null"},   {"%%", "tail -f /dev/null"}, {"%+", "tail -f /dev/null"},
      {"%-", "sleep 101"},         {"%1", "sleep 101"},         {"%2", "tail -f /dev/null"},
      {"%?101", "sleep 101"},      {"%?null", "tail -f /dev/null"}, {"%tai", "tail -f /dev/null"},
      {"%sl", "sleep 101"},        {"%9", ""},                  {"%?nothing", ""},
  };
  int n = 2;
  for (const auto& c : cases) {
    const std::string out = run(shell, "kivo_set_title_active_on_preexec 'fg " + std::string(c.spec) + "'", n++);
    if (c.command.empty()) {
      EXPECT_EQ(out.find(title("sleep")), std::string::npos) << c.spec;
      EXPECT_EQ(out.find(title("tail")), std::string::npos) << c.spec;
    } else {
      EXPECT_NE(out.find(title(c.command)), std::string::npos) << "fg " << c.spec << " gave: " << out;
    }
  }

  // A real fg titles the window before the job takes the terminal.
  shell.type("fg %?101\n");
  EXPECT_TRUE(shell.read_until_output(title("sleep 101")));
  shell.type("\x03");
  run(shell, "kill %1 %2 2>/dev/null", n++);
}

}  // namespace
