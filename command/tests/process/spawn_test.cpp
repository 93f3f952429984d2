#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "blocking/command.h"
#include "windows/job.h"

namespace command {
namespace {

using namespace std::chrono_literals;

// Runs `body` in a forked "application" process that reports one pid through a pipe and then
// waits to be killed. This test process is the subreaper, so orphans come back to it.
pid_t start_application(int report_fd, bool tie_child) {
  pid_t app = ::fork();
  if (app == 0) {
    blocking::Command sleeper("sleep");
    sleeper.arg("30");
    sleeper.end_with_parent = tie_child;
    auto child = blocking::spawn_in_job(sleeper);
    pid_t pid = child ? child->id() : -1;
    [[maybe_unused]] auto written = ::write(report_fd, &pid, sizeof pid);
    for (;;) ::pause();
  }
  return app;
}

// Whether `pid` (an orphan reparented to us) ended within the timeout; reaps it if so.
bool ended_within(pid_t pid, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

struct KilledApplication {
  pid_t child;
};

KilledApplication run_and_kill_application(bool tie_child) {
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  pid_t app = start_application(fds[1], tie_child);
  pid_t child = -1;
  EXPECT_EQ(::read(fds[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
  ::close(fds[0]);
  ::close(fds[1]);
  ::kill(app, SIGKILL);
  ::waitpid(app, nullptr, 0);
  return {child};
}

TEST(SpawnInJob, TiedChildEndsWhenApplicationIsKilled) {
  // Start the launcher here first: the forked application must still get a working one.
  blocking::Command warm_up("true");
  warm_up.end_with_parent = true;
  auto first = blocking::spawn_in_job(warm_up);
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(first->wait().has_value());

  auto killed = run_and_kill_application(/*tie_child=*/true);
  ASSERT_GT(killed.child, 0);
  EXPECT_TRUE(ended_within(killed.child, 5s));
}

TEST(SpawnInJob, UntiedChildOutlivesApplication) {
  auto killed = run_and_kill_application(/*tie_child=*/false);
  ASSERT_GT(killed.child, 0);
  EXPECT_FALSE(ended_within(killed.child, 300ms));
  ::kill(killed.child, SIGKILL);
  EXPECT_TRUE(ended_within(killed.child, 5s));
}

TEST(SpawnInJob, TiedChildLeadsItsOwnProcessGroup) {
  blocking::Command sleeper("sleep");
  sleeper.arg("30");
  sleeper.end_with_parent = true;
  auto child = blocking::spawn_in_job(sleeper);
  ASSERT_TRUE(child.has_value());
  EXPECT_EQ(::getpgid(child->id()), child->id());
  ASSERT_TRUE(child->kill().has_value());
  auto status = child->wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFSIGNALED(*status));
}

// At exit only groups still ours are ended: a number whose group ended may lead another
// program's group by then, as process numbers wrap.
TEST(SpawnInJob, AGroupIsOursWhileItsLeaderIsOurChildOrGone) {
  blocking::Command sleeper("sleep");
  sleeper.arg("30");
  sleeper.end_with_parent = true;
  auto child = blocking::spawn_in_job(sleeper);
  ASSERT_TRUE(child.has_value());
  const pid_t group = child->id();
  EXPECT_TRUE(windows::job_group_is_ours(group));
  ASSERT_TRUE(child->kill().has_value());
  ASSERT_TRUE(child->wait().has_value());
  EXPECT_TRUE(windows::job_group_is_ours(group));  // gone: nobody else's can be signalled
  EXPECT_FALSE(windows::job_group_is_ours(::getppid()));
  EXPECT_FALSE(windows::job_group_is_ours(1));
}

TEST(SpawnInJob, PipesArgumentsAndEnvironment) {
  blocking::Command shell("sh");
  shell.arg("-c").arg("printf '%s:%s' \"$1\" \"$KIVO_TEST_VALUE\"").arg("sh").arg("a b");
  shell.env["KIVO_TEST_VALUE"] = "v";
  shell.stdout_mode = blocking::Stdio::piped;
  auto child = blocking::spawn_in_job(shell);
  ASSERT_TRUE(child.has_value());
  std::string out;
  char buffer[64];
  ssize_t got;
  while ((got = ::read(child->stdout_fd(), buffer, sizeof buffer)) > 0) out.append(buffer, got);
  auto status = child->wait();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_EQ(out, "a b:v");
}

TEST(SpawnInJob, MissingProgramIsAnError) {
  EXPECT_FALSE(blocking::spawn_in_job(blocking::Command("/nonexistent/kivo-no-such")).has_value());
  EXPECT_FALSE(blocking::spawn_in_job(blocking::Command("kivo-no-such-program")).has_value());
}

TEST(Job, AssigningAnEndedChildFailsWithAssignText) {
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  auto created = windows::create_job_object({.child = gone});
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error().kind, windows::JobError::Kind::assign);
  EXPECT_TRUE(created.error().display_text().starts_with("Failed to assign process to job: "));
}

}  // namespace
}  // namespace command
