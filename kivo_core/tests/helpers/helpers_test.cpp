/*
 * Checks two small helpers: text interning, which must give equal texts equal keys across threads,
 * and shell command rendering, where one command tree is written differently for each shell
 * family.
 */
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "interned_text/interned_text.h"
#include "shell_command/shell_command.h"

namespace kivo_core {
namespace {

TEST(InternedText, SameTextSameKeyFromAnyThread) {
  std::vector<std::vector<interned_text::Key>> keys(8);
  std::vector<std::thread> threads;
  // The outer vector has its full size before any thread starts, so these references stay valid,
  // and each thread appends to its own inner vector without a lock.
  for (auto& mine : keys) {
    threads.emplace_back([&mine] {
      for (int i = 0; i < 500; ++i) mine.push_back(interned_text::intern("user-" + std::to_string(i)));
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& other : keys) EXPECT_EQ(other, keys[0]);
  // 500 different keys for 500 texts: no two texts share one.
  EXPECT_EQ(std::set(keys[0].begin(), keys[0].end()).size(), 500u);
  EXPECT_EQ(interned_text::resolve(keys[0][42]), "user-42");
  EXPECT_NE(interned_text::intern(""), 0u);
}

// The DeathTest suffix makes GoogleTest run this suite before the others. Key 0 is refused, which
// is why even the empty text must get a nonzero key.
TEST(InternedTextDeathTest, UnknownKeyStopsTheProgram) {
  EXPECT_DEATH(interned_text::resolve(0), "Key out of bounds");
  EXPECT_DEATH(interned_text::resolve(4'000'000'000u), "Key out of bounds");
}

TEST(ShellCommand, RendersPerShellFamily) {
  using shell_command::ShellCommand;
  using shell_command::ShellFamily;
  EXPECT_EQ(ShellCommand::silenced("git status").render(ShellFamily::Cmd), "git status 2> NUL");
  auto piped = ShellCommand::pipe(ShellCommand::plain("A"), ShellCommand::plain("B"));
  // Piping silences the left command's error output and leaves the last one alone.
  EXPECT_EQ(piped.render(ShellFamily::PowerShell), "A 2> $null | B");
  auto both = ShellCommand::both(piped, ShellCommand::pipe(ShellCommand::plain("C"), ShellCommand::plain("D")));
  EXPECT_EQ(both.render(ShellFamily::Posix), "A 2>/dev/null | B && C 2>/dev/null | D");
  EXPECT_EQ(ShellCommand::sequence(ShellCommand::plain("x"), ShellCommand::silenced("y")).render(ShellFamily::Posix),
            "x y 2>/dev/null");
}

}  // namespace
}  // namespace kivo_core
