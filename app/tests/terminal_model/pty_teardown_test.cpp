// Teardown of a real pty: unread output is drained without blocking, the group is hung up.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "terminal/pty_teardown/pty_teardown.h"

namespace kivo::terminal::pty_teardown {
namespace {

pid_t spawn(int& master, const char* script) {
    winsize size{24, 80, 0, 0};
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        execl("/bin/bash", "bash", "--norc", "--noprofile", "-c", script, nullptr);
        _exit(127);
    }
    return pid;
}

// Waits until the shell has written `marker` without reading any of it away: peek by polling.
void wait_readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
}

TEST(PtyTeardown, DrainsUnreadOutputAndHangsUpTheGroup) {
    int master = -1;
    // 5000 bytes nobody reads, then a shell that would wait half a minute.
    const pid_t pid = spawn(master, "printf '%5000s' x; printf END; sleep 30");
    wait_readable(master);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // all of it written
    const auto start = std::chrono::steady_clock::now();
    close_master(master, pid);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
}

TEST(PtyTeardown, DrainReadsEverythingInPiecesAndStopsWhenEmpty) {
    int master = -1;
    const pid_t pid = spawn(master, "printf '%4999s' x; printf E; sleep 30");
    wait_readable(master);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(drain_master(master), 5000u);
    EXPECT_EQ(drain_master(master), 0u);  // empty: returns at once instead of blocking
    close_master(master, pid);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

TEST(PtyTeardown, AClosedOtherSideEndsTheDrainAtOnce) {
    int master = -1;
    const pid_t pid = spawn(master, "exit 0");
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    drain_master(master);  // EIO or 0 at once
    close_master(master, -1);
}

}  // namespace
}  // namespace kivo::terminal::pty_teardown
