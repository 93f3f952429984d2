// A shell running in a pseudo terminal: the master side, the child process and its exit watch.
//
// Contract:
// - `Pty::spawn` runs on the calling thread (the UI thread) and returns once the child has
//   either exec'd the shell or failed to; a failed exec is reported as an error, not as a child
//   that exits at once.
// - In the child, before execve: a new session (setsid) with the pty as controlling terminal,
//   every signal disposition reset to default and the signal mask cleared, every inherited
//   descriptor other than 0-2 closed, IUTF8 set, and the window size (cells and pixels) set.
// - A `Pty` then belongs to one thread (the event loop). Its master is non-blocking.
// - Dropping a `Pty` drains and closes the master and sends SIGHUP to the shell's group, so it
//   can save its history. The child is always reaped: at once when it has exited, else by a
//   short-lived reaper thread that waits a little and then kills the process group.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/local_tty/spawn_options.h"

namespace kivo::terminal::local_tty {

// Why a spawn failed; `message` is the display text, which starts with `spawn_error_text(kind)`.
// The steps of a Windows pseudoconsole without a Linux counterpart (anonymous pipes, named pipes,
// the thread attribute list, loading the pseudoconsole functions) keep their kinds and texts
// but are never produced.
struct SpawnError {
  enum class Kind {
    CreateAnonymousPipesFailed,
    CreatePipeFailed,
    CreatePseudoConsoleFailed,
    InitializeThreadAttributeListFailed,
    SetThreadAttributeListFailed,
    CreateShellCommandFailed,
    CreateShellProcessFailed,
    LoadConPtyApiFailed,
    ChildExitWatcherFailed,
    FailedToWriteCommandBytes,
  } kind;
  std::string message;
};
// The text before the underlying error; a failed process start puts the program between this
// text and ": ".
std::string_view spawn_error_text(SpawnError::Kind kind);

// How the child ended: an exit code, or the signal that killed it.
struct ExitStatus {
  std::optional<int> code;
  std::optional<int> signal;
  bool operator==(const ExitStatus&) const = default;
};

enum class IoResult { Done, WouldBlock, Interrupted, HungUp, Failed };

// Whether the terminal echoes what it is sent, asked from any thread while its `Pty` lives. A
// shell's line editor turns echo off while it reads a line; bytes meant for the line editor
// that arrive while echo is on are shown to the user instead.
class EchoProbe {
 public:
  explicit EchoProbe(int master) : master_(master) {}
  // Unknown once the terminal is closed, or when its mode cannot be read.
  std::optional<bool> echoes() const;
  // The `Pty` is closing its master: later questions get no answer.
  void close();

 private:
  mutable std::mutex mutex_;
  int master_;  // guarded by mutex_
};

class Pty {
 public:
  // `environment` is the block of "NAME=value" entries (see environment.h).
  static std::expected<Pty, SpawnError> spawn(const PtySpawnOptions& options,
                                              const std::vector<std::string>& environment);

  Pty(Pty&& other) noexcept;
  Pty& operator=(Pty&&) = delete;
  Pty(const Pty&) = delete;
  ~Pty();

  int master_fd() const { return master_; }
  const std::shared_ptr<EchoProbe>& echo_probe() const { return echo_probe_; }
  // A pidfd: readable once the child has exited.
  int exit_fd() const { return pidfd_; }
  pid_t pid() const { return pid_; }

  // TIOCSWINSZ; the kernel sends SIGWINCH to the foreground group. Failures are logged.
  void resize(const PtySize& size);

  // One non-blocking read or write. `count` receives the bytes moved when the result is Done.
  // HungUp: no process holds the terminal open any more (EIO on Linux), the end of output.
  IoResult read(std::span<char> buffer, std::size_t& count, int& error);
  IoResult write(std::span<const char> bytes, std::size_t& count, int& error);

  // Writes all bytes, waiting for room when the terminal is full (replies the parser owes the
  // shell). Gives up when the terminal hangs up or stays full for a second.
  void write_all(std::string_view bytes);

  // Reaps the child if it has exited; the status is kept, so later calls return it again.
  std::optional<ExitStatus> try_reap();

 private:
  Pty(int master, pid_t pid, int pidfd)
      : master_(master), pid_(pid), pidfd_(pidfd), echo_probe_(std::make_shared<EchoProbe>(master)) {}

  int master_ = -1;
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::optional<ExitStatus> exit_status_;
  std::shared_ptr<EchoProbe> echo_probe_;
};

}  // namespace kivo::terminal::local_tty
