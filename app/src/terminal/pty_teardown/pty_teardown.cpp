#include "terminal/pty_teardown/pty_teardown.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace kivo::terminal::pty_teardown {

std::size_t drain_master(int master_fd) {
    if (master_fd < 0) return 0;
    const int flags = ::fcntl(master_fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK)) ::fcntl(master_fd, F_SETFL, flags | O_NONBLOCK);
    char scratch[kDrainChunk];
    std::size_t drained = 0;
    while (drained < kMaxDrainBytes) {
        const ssize_t n = ::read(master_fd, scratch, sizeof scratch);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // empty (EAGAIN), gone (EIO) or closed: the error is of no interest
        drained += static_cast<std::size_t>(n);
    }
    return drained;
}

void close_master(int master_fd, pid_t child) {
    if (master_fd >= 0) {
        drain_master(master_fd);
        ::close(master_fd);
    }
    // The hang-up the close causes reaches only the foreground group; the shell's own group is
    // told as well so that a shell in the background of its own terminal also ends.
    if (child > 0) ::kill(-child, SIGHUP);
}

}  // namespace kivo::terminal::pty_teardown
