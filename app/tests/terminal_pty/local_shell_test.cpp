/*
 * Runs bash to check that a login shell command returns its output on success and an error text
 * otherwise, then checks when a state object keeps or drops the path output it was given.
 */
#include "terminal/local_shell/local_shell.h"

#include <gtest/gtest.h>

namespace kivo::terminal::local_shell {
namespace {

TEST(LoginShellCommand, OutputOrTheShellsErrorText) {
  auto out = run_login_shell_command("/usr/bin/bash", ShellType::Bash, "shopt -q login_shell && echo login", std::nullopt);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(*out, "login\n");
  auto failed = run_login_shell_command("/usr/bin/bash", ShellType::Bash, "echo bad >&2; exit 1", std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "bad\n");
  auto missing = run_login_shell_command("/no/such/shell", ShellType::Bash, "true", std::nullopt);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Error while parsing result");
}

TEST(LocalShellState, AFailedRunClearsTheOlderPath) {
  // Runs the work and delivers its result in the same call, so path_output() can be checked right
  // after construction.
  LocalShellState::Background now = [](auto work, auto done) { done(work()); };
  LocalShellState state(LocalShell{"/usr/bin/bash", ShellType::Bash}, now);
  ASSERT_TRUE(state.path_output());
  state.on_path_result(std::unexpected(std::string("boom")));
  EXPECT_FALSE(state.path_output());
  LocalShellState unloaded(std::nullopt, now);
  // Without a shell, even a successful result is not kept.
  unloaded.on_path_result(std::string("x"));
  EXPECT_FALSE(unloaded.path_output());
}

}  // namespace
}  // namespace kivo::terminal::local_shell
