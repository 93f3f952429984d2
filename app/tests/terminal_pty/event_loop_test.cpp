#include <sys/wait.h>

#include <cerrno>
#include <chrono>

#include <gtest/gtest.h>

#include "recording_sink.h"

namespace kivo::terminal::local_tty {
namespace {

using testing::RunningShell;
using namespace std::chrono_literals;

// A plain interactive bash that reads no start-up files, so prompts are predictable.
RunningShell plain_bash(PtySize size = {}) {
  return RunningShell::start("/usr/bin/bash", {"--norc", "--noprofile", "-i"}, size);
}

bool reaped(pid_t pid) {
  // The reaper may still be finishing; a zombie would stay forever.
  for (int i = 0; i < 200; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(PtyEventLoop, ExitCodeIsSeenLastOutputKeptAndChildReaped) {
  auto shell = plain_bash();
  shell.type("echo la''st; exit 3\n");
  ASSERT_TRUE(shell.recorded->wait_for_exit());
  EXPECT_NE(shell.recorded->text().find("last"), std::string::npos) << shell.recorded->text();
  ASSERT_TRUE(shell.recorded->status);
  EXPECT_EQ(shell.recorded->status->code, 3);
  shell.loop->shutdown();
  EXPECT_EQ(shell.recorded->status->code, 3) << "the exit sequence's second exit call changes nothing";
  EXPECT_TRUE(reaped(shell.pid));
}

TEST(PtyEventLoop, LastOutputOfAShellThatExitsRightAwayIsKept) {
  auto shell = RunningShell::start("/usr/bin/bash", {"-c", "printf 'only-line\\n'; exit 0"});
  ASSERT_TRUE(shell.recorded->wait_for_exit());
  EXPECT_NE(shell.recorded->text().find("only-line"), std::string::npos);
  EXPECT_EQ(shell.recorded->status->code, 0);
}

TEST(PtyEventLoop, SttySizeFollowsAResize) {
  auto shell = plain_bash({30, 100, 800, 600});
  shell.type("stty size\n");
  ASSERT_TRUE(shell.recorded->wait_for_text("30 100"));
  (void)shell.loop->sender().send(pty_message::Resize{{52, 211, 0, 0}});
  shell.type("stty size\n");
  EXPECT_TRUE(shell.recorded->wait_for_text("52 211")) << shell.recorded->text();
}

TEST(PtyEventLoop, ShutdownJoinsTheThreadHangsUpAndReaps) {
  auto shell = plain_bash();
  shell.type("echo ready\n");
  ASSERT_TRUE(shell.recorded->wait_for_text("ready"));
  auto started = std::chrono::steady_clock::now();
  shell.loop->shutdown();  // returns only after the exit sequence
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_EQ(shell.recorded->exits, 1);
  EXPECT_FALSE(shell.recorded->status) << "no exit status after a shutdown";
  EXPECT_TRUE(reaped(shell.pid)) << "the hang-up must end bash, and nothing may stay a zombie";
  EXPECT_FALSE(shell.loop->sender().send(pty_message::Input{std::string("x")}))
      << "sending after the loop ended reports Disconnected";
}

TEST(PtyEventLoop, InputPayloadsAreWrittenInOrderAndWhole) {
  // Raw mode: no echo and no line limit, so the output is exactly what cat was given.
  auto shell = RunningShell::start("/usr/bin/bash", {"-c", "stty raw -echo; echo go; exec cat"});
  ASSERT_TRUE(shell.recorded->wait_for_text("go\n"));
  const auto start = shell.recorded->text().size();
  // Far larger than the kernel's pty buffer, so writes go partial and would block.
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    std::string line = "line-" + std::to_string(i) + std::string(200, 'x') + "\n";
    expected += line;
    shell.type(line);
  }
  ASSERT_TRUE(shell.recorded->wait_for(
      [&](const std::string& out) { return out.size() >= start + expected.size(); }));
  EXPECT_EQ(shell.recorded->text().substr(start), expected);
}

TEST(PtyEventLoop, ReadsAheadWhileTheTerminalIsLockedAndCatchesUp) {
  auto shell = RunningShell::start("/usr/bin/bash", {"-c", "head -c 300000 /dev/zero | tr '\\0' a; echo; echo done"});
  shell.recorded->mutex.lock();  // a long paint on the UI thread
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(shell.recorded->text().size(), 0u) << "nothing may be parsed without the lock";
  shell.recorded->mutex.unlock();
  ASSERT_TRUE(shell.recorded->wait_for_text("done"));
  ASSERT_TRUE(shell.recorded->wait_for_exit());
  auto out = shell.recorded->text();
  EXPECT_EQ(std::count(out.begin(), out.end(), 'a'), 300000);
  // What piled up while locked was parsed in pieces, the lock offered to others between them.
  EXPECT_LE(shell.recorded->largest_advance, PtyEventLoop::parse_chunk);
}

}  // namespace
}  // namespace kivo::terminal::local_tty
