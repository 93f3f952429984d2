/*
 * Starts real bash processes on pseudo-terminals and checks what a child receives: signal state,
 * descriptors, environment, working directory and window size. Most PtySpawn cases start a shell,
 * wait for its exit and then search the recorded text, while the ChildEnvironment cases call
 * build_child_environment directly and start no process. Failed spawns are checked as returned
 * errors with exact messages. Signal dispositions, the signal mask and HOME belong to the test
 * process itself, so a case sets them before the spawn and puts them back afterwards.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "../../../ui/tests/test_app.h"
#include "recording_sink.h"
#include "terminal/local_tty/pty_spawner.h"

namespace kivo::terminal::local_tty {
namespace {

using testing::RunningShell;

// The text is read only after the exit was seen, so output printed late is not missed. The exit
// check is an EXPECT because gtest's fatal ASSERT cannot be used in a function that returns a
// value.
std::string run_and_collect(const std::string& script, EnvironmentMap base = process_environment()) {
  auto shell = RunningShell::start("/usr/bin/bash", {"-c", script + "; echo END-OF-TEST"}, {}, std::nullopt,
                                   std::move(base));
  EXPECT_TRUE(shell.recorded->wait_for_exit());
  return shell.recorded->text();
}

TEST(PtySpawn, ChildGetsAFreshSessionAndClearSignalState) {
  // Set up things a shell must not inherit: an ignored and a blocked signal, and an open fd.
  ::signal(SIGUSR1, SIG_IGN);
  sigset_t blocked;
  ::sigemptyset(&blocked);
  ::sigaddset(&blocked, SIGUSR2);
  ::pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  // Such a descriptor survives exec, so unless the spawn closes it, ls would list one more number.
  int leaked = ::open("/dev/null", O_RDONLY);  // without O_CLOEXEC
  // /proc/self is grep's own entry. Ignored and blocked signals pass through fork and exec, so
  // grep shows what bash was started with.
  auto out = run_and_collect(
      "grep -E '^(SigIgn|SigBlk)' /proc/self/status; ls /proc/self/fd | tr '\\n' ' '; echo; "
      "stty -a | grep -o -- '-\\?iutf8'");
  ::close(leaked);
  ::pthread_sigmask(SIG_UNBLOCK, &blocked, nullptr);
  ::signal(SIGUSR1, SIG_DFL);
  // The value is a hexadecimal bit mask with signal n at bit n-1. Where SIGUSR1 is 10, an
  // inherited ignore would read 0000000000000200.
  EXPECT_NE(out.find("SigIgn:\t0000000000000000"), std::string::npos) << out;
  EXPECT_NE(out.find("SigBlk:\t0000000000000000"), std::string::npos) << out;
  // grep's own fds: 0-2 plus the one ls opens for the directory it lists.
  EXPECT_NE(out.find("0 1 2 3 \r\n"), std::string::npos) << "only the standard descriptors are inherited\n" << out;
  EXPECT_NE(out.find("iutf8"), std::string::npos) << out;
  // stty prints a switched-off flag with a leading minus, and "-iutf8" would satisfy the previous
  // check as well, so this one is needed to prove the flag is on.
  EXPECT_EQ(out.find("-iutf8"), std::string::npos) << out;
}

TEST(PtySpawn, EnvironmentNamesTheTerminalAndAUtf8Locale) {
  auto base = process_environment();
  // With LANG set to C and both overriding variables removed, the UTF-8 charmap expected below can
  // only come from what the spawn adds.
  base["LANG"] = "C";
  base.erase("LC_ALL");
  base.erase("LC_CTYPE");
  base["KIVO_TEST_KEPT"] = "kept";
  auto out = run_and_collect(
      "echo \"T=$TERM C=$COLORTERM P=$TERM_PROGRAM K=$KIVO_TEST_KEPT L=$(locale charmap) "
      "H=$KIVO_HONOR_PS1 S=$KIVO_IS_LOCAL_SHELL_SESSION\"",
      base);
  EXPECT_NE(out.find("T=xterm-256color C=truecolor P=KivoTerminal K=kept L=UTF-8 H=0 S=1"), std::string::npos)
      << out;
}

TEST(ChildEnvironment, LocaleIsOnlyForcedWhenItIsNotUtf8) {
  struct Case {
    EnvironmentMap base;
    std::string name;
    std::string expected;
  };
  // LC_ALL overrides LC_CTYPE, which overrides LANG. So a bad LC_ALL is itself replaced, as
  // LC_CTYPE would have no effect beneath it, and a UTF-8 LC_ALL makes LANG=C harmless. The
  // spelling "utf8" counts as UTF-8 too.
  const Case cases[] = {
      {{{"LANG", "de_DE.UTF-8"}}, "LC_CTYPE", ""},
      {{{"LANG", "C"}}, "LC_CTYPE", "C.UTF-8"},
      {{{"LC_ALL", "C"}}, "LC_ALL", "C.UTF-8"},
      {{{"LC_ALL", "en_US.utf8"}, {"LANG", "C"}}, "LC_CTYPE", ""},
      {{}, "LC_CTYPE", "C.UTF-8"},
  };
  for (const auto& c : cases) {
    auto env = build_child_environment(PtySpawnOptions{}, c.base);
    auto it = env.find(c.name);
    // An absent variable compares as an empty string, which is how the table says that nothing was
    // forced.
    EXPECT_EQ(it == env.end() ? "" : it->second, c.expected) << c.name;
  }
}

TEST(ChildEnvironment, WorkingDirectoryAndShellKindVariables) {
  PtySpawnOptions options;
  options.working_directory = "/tmp/work";
  options.command = shell_command::Wsl{"/bin/zsh", {}, "Ubuntu"};
  auto env = build_child_environment(options, {});
  EXPECT_EQ(env["KIVO_INITIAL_WORKING_DIR"], "/tmp/work");
  // In WSLENV the flag p translates a path and u limits the entry to calls from Windows into WSL.
  // The leading colon separates it from what precedes it.
  EXPECT_TRUE(env["WSLENV"].ends_with(":KIVO_INITIAL_WORKING_DIR/pu"));
  options.command = shell_command::GitBash{"/x/bash", {}};
  options.working_directory.reset();
  env = build_child_environment(options, {});
  EXPECT_EQ(env["HISTIGNORE"], "*");
  // Uses contains because operator[] would insert the missing key.
  EXPECT_FALSE(env.contains("KIVO_INITIAL_WORKING_DIR"));
  EXPECT_FALSE(env.contains("WSLENV"));
}

TEST(PtySpawn, FailuresAreErrorsNotDeadChildren) {
  PtySpawnOptions missing{std::nullopt, shell_command::Executable{"/nonexistent/shell", {}}, {}};
  auto result = Pty::spawn(missing, {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, SpawnError::Kind::CreateShellProcessFailed);
  EXPECT_EQ(result.error().message, "Failed to create shell process /nonexistent/shell: No such file or directory");

  // The explicit length 5 keeps the embedded NUL and the escape byte after it; built from the bare
  // literal, the string would end after three characters. A NUL cannot be passed in an exec
  // argument, which is a C string.
  PtySpawnOptions nul{std::nullopt, shell_command::Executable{"/usr/bin/bash", {std::string("a\"\\\0\x1b", 5)}}, {}};
  auto encoded = Pty::spawn(nul, {});
  ASSERT_FALSE(encoded);
  EXPECT_EQ(encoded.error().kind, SpawnError::Kind::CreateShellCommandFailed);
  // The argument is shown quoted and escaped, never with its raw control bytes.
  EXPECT_EQ(encoded.error().message, R"(Failed to encode shell command: Could not encode argument "a\"\\\0\u{1b}")");
}

TEST(PtySpawn, StartsInTheRequestedDirectoryElseHome) {
  auto shell = RunningShell::start("/usr/bin/bash", {"-c", "pwd"}, {}, std::filesystem::path("/usr/share"));
  ASSERT_TRUE(shell.recorded->wait_for_exit());
  EXPECT_NE(shell.recorded->text().find("/usr/share"), std::string::npos);
  // Copied into a string because setenv may invalidate the pointer getenv returned.
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", "/usr/lib", 1);
  // HOME is restored as soon as start returns, so the fallback directory has to be settled during
  // the spawn.
  auto fallback = RunningShell::start("/usr/bin/bash", {"-c", "pwd"}, {}, std::filesystem::path("/no/such/dir"));
  ::setenv("HOME", home.c_str(), 1);
  ASSERT_TRUE(fallback.recorded->wait_for_exit());
  EXPECT_NE(fallback.recorded->text().find("/usr/lib"), std::string::npos) << fallback.recorded->text();
}

// Every spawn goes through the application's one spawner; the shell starts at the size asked
// for, and a failed spawn is its display text.
TEST(PtySpawner, SpawnsForATerminalThroughTheSingletonAtTheRequestedSize) {
  kivoui::testing::TestApp t;
  // stty size prints rows before columns, so "31 97" also shows that the two were not swapped.
  PtySpawnOptions options{std::nullopt, shell_command::Executable{"/usr/bin/bash", {"-c", "stty size; echo END-OF-TEST"}},
                          PtySize{31, 97, 0, 0}};
  auto pty = t.update([&](kivoui::core::AppContext& cx) { return PtySpawner::spawn_for_terminal(options, cx); });
  ASSERT_TRUE(pty) << pty.error();
  auto recorded = std::make_shared<testing::Recorded>();
  auto [tx, rx] = pty_message_channel();
  // The loop is moved away into spawn, so the test keeps its own share of the recorder to read the
  // output.
  PtyEventLoop loop(std::make_unique<testing::RecordingSink>(recorded), std::move(*pty), std::move(rx));
  PtyEventLoopHandle handle(tx, PtyEventLoop::spawn(std::move(loop)));
  ASSERT_TRUE(recorded->wait_for_exit());
  EXPECT_NE(recorded->text().find("31 97"), std::string::npos) << recorded->text();

  PtySpawnOptions missing{std::nullopt, shell_command::Executable{"/nonexistent/shell", {}}, {}};
  auto failed = t.update([&](kivoui::core::AppContext& cx) { return PtySpawner::spawn_for_terminal(missing, cx); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Failed to create shell process /nonexistent/shell: No such file or directory");
  const std::size_t spawns = t.app->read([](const kivoui::core::AppContext& cx) {
    return cx.read_model(cx.get_singleton_model<PtySpawner>()).spawn_count();
  });
  // The failed attempt is counted as well, which makes 2 and not 1.
  EXPECT_EQ(spawns, 2u);
}

}  // namespace
}  // namespace kivo::terminal::local_tty
