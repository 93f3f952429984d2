// The end of a session's pseudoconsole: its output drained so that nobody blocks on it, then
// closed, the shell's process group told, and the child reaped.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kivo::terminal::pty_teardown {

// Pieces the drain reads at a time.
inline constexpr std::size_t kDrainChunk = 1000;
// A shell that keeps writing while we drain must not keep us here: past this many bytes the
// drain stops and the close that follows ends the output.
inline constexpr std::size_t kMaxDrainBytes = 4 * 1024 * 1024;

// Reads and discards what the master holds, without blocking, until a read returns 0 or fails
// (EAGAIN once it is empty, EIO once the other side has gone). Returns the bytes discarded.
std::size_t drain_master(int master_fd);

// Drains, closes the master and sends SIGHUP to the child's process group. Reaping is
// the caller's (it may wait for the shell to save its history first).
void close_master(int master_fd, pid_t child);

}  // namespace kivo::terminal::pty_teardown
