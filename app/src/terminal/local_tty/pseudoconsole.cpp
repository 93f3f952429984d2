#include "terminal/local_tty/pseudoconsole.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "log.h"
#include "path/home.h"
#include "terminal/pty_teardown/pty_teardown.h"
#include "text/debug_quote.h"

namespace kivo::terminal::local_tty {

namespace {

constexpr std::string_view log_target = "kivo::terminal::local_tty::pseudoconsole";

SpawnError spawn_error(SpawnError::Kind kind, const std::string& cause) {
  return SpawnError{kind, std::string(spawn_error_text(kind)) + cause};
}

// How long a hung-up shell may take to save its history before its group is killed.
constexpr auto reap_grace = std::chrono::seconds(3);

std::string os_error(int error) { return std::strerror(error); }

winsize to_winsize(const PtySize& size) {
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(size.rows & 0xFFFF);
  ws.ws_col = static_cast<unsigned short>(size.cols & 0xFFFF);
  ws.ws_xpixel = static_cast<unsigned short>(size.pixel_width & 0xFFFF);
  ws.ws_ypixel = static_cast<unsigned short>(size.pixel_height & 0xFFFF);
  return ws;
}

// The outcome of one read(2) or write(2) on the master; EIO means the terminal hung up.
IoResult io_result(ssize_t n, std::size_t& count, int& error) {
  if (n >= 0) {
    count = static_cast<std::size_t>(n);
    return IoResult::Done;
  }
  error = errno;
  if (error == EAGAIN || error == EWOULDBLOCK) return IoResult::WouldBlock;
  if (error == EINTR) return IoResult::Interrupted;
  if (error == EIO) return IoResult::HungUp;
  return IoResult::Failed;
}

ExitStatus decode(int status) {
  if (WIFEXITED(status)) return {WEXITSTATUS(status), std::nullopt};
  if (WIFSIGNALED(status)) return {std::nullopt, WTERMSIG(status)};
  return {};
}

// The requested directory when it is one, else the home folder when that is one, else none (inherit).
std::optional<std::string> working_directory(const std::optional<std::filesystem::path>& requested) {
  std::error_code ec;
  if (requested && std::filesystem::is_directory(*requested, ec)) return requested->string();
  if (auto home = kivo::path::home_dir(); home && std::filesystem::is_directory(*home, ec)) return home;
  return std::nullopt;
}

struct CommandLine {
  std::string program;
  std::vector<std::string> args;  // args[0] is the program name
  std::string detail;             // names the process in errors
};

std::expected<CommandLine, SpawnError> command_line(const ShellCommand& command) {
  CommandLine line;
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, shell_command::Wsl>) {
          log::get(log_target)->info("Starting WSL shell process: \"{}\"", c.distribution);
          line.program = "wsl";
          line.detail = c.distribution;
        } else {
          log::get(log_target)->info("Starting direct shell process: \"{}\"", c.program.string());
          line.program = c.program.string();
          line.detail = line.program;
        }
        line.args.push_back(line.program);
        line.args.insert(line.args.end(), c.args.begin(), c.args.end());
      },
      command);
  for (const auto& arg : line.args) {
    if (arg.find('\0') != std::string::npos) {
      return std::unexpected(
          spawn_error(SpawnError::Kind::CreateShellCommandFailed, "Could not encode argument " + kivo::text::debug_quoted(arg)));
    }
  }
  return line;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Child side of the spawn: async-signal-safe calls only, and no writes to memory but errno.
// The kernel's own sigaction record: glibc refuses the two real-time signals it reserves for
// itself, yet an ignored disposition of those survives exec like any other.
struct KernelSigaction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  unsigned long mask;
};

void reset_signal_dispositions() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  KernelSigaction raw{SIG_DFL, 0, nullptr, 0};
  for (int sig = 1; sig < NSIG; ++sig) {
    if (::sigaction(sig, &dfl, nullptr) < 0 && sig != SIGKILL && sig != SIGSTOP) {
      ::syscall(SYS_rt_sigaction, sig, &raw, nullptr, sizeof raw.mask);
    }
  }
}

[[noreturn]] void exec_child(int slave, int error_fd, const char* cwd, const char* program,
                             char* const* argv, char* const* envp) {
  auto fail = [&] {
    int error = errno;
    [[maybe_unused]] auto n = ::write(error_fd, &error, sizeof error);
    ::_exit(127);
  };
  if (::setsid() < 0) fail();
  if (::ioctl(slave, TIOCSCTTY, 0) < 0) fail();
  for (int fd = 0; fd < 3; ++fd) {
    if (::dup2(slave, fd) < 0) fail();
  }
  reset_signal_dispositions();
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  // A directory that vanished since it was checked leaves the child where the program is.
  if (cwd && ::chdir(cwd) < 0) errno = 0;
  // Keep only 0-2 and the error pipe (close-on-exec, so exec closes it).
  if (::syscall(SYS_close_range, 3u, static_cast<unsigned>(error_fd) - 1u, 0u) < 0 && error_fd > 3) {
    for (int fd = 3; fd < error_fd; ++fd) ::close(fd);
  }
  if (::syscall(SYS_close_range, static_cast<unsigned>(error_fd) + 1u, ~0u, 0u) < 0) {
    long max = ::sysconf(_SC_OPEN_MAX);
    for (int fd = error_fd + 1; fd < max; ++fd) ::close(fd);
  }
  ::execve(program, argv, envp);
  fail();
  ::_exit(127);
}

// The child borrows this process's memory until it execs, so no page tables are copied (several
// milliseconds at this process's size) and the parent goes on as soon as the shell runs. Signals
// stay blocked across the call: no handler of ours may run in the borrowed memory before the
// child resets them. Its own function, so that nothing of the caller lives across the call.
pid_t start_child(int slave, int error_fd, const char* cwd, const char* program, char* const* argv,
                  char* const* envp) {
  sigset_t all, previous;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::vfork();
  if (pid == 0) exec_child(slave, error_fd, cwd, program, argv, envp);
  const int error = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = error;
  return pid;
}

}  // namespace

std::expected<Pty, SpawnError> Pty::spawn(const PtySpawnOptions& options,
                                          const std::vector<std::string>& environment) {
  auto line = command_line(options.command);
  if (!line) return std::unexpected(line.error());
  auto cwd = working_directory(options.working_directory);

  int master = -1, slave = -1;
  winsize ws = to_winsize(options.size);
  if (::openpty(&master, &slave, nullptr, nullptr, &ws) < 0) {
    return std::unexpected(spawn_error(SpawnError::Kind::CreatePseudoConsoleFailed, os_error(errno)));
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave, F_SETFD, FD_CLOEXEC);
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  termios attrs{};
  if (::tcgetattr(slave, &attrs) == 0) {
    attrs.c_iflag |= IUTF8;
    ::tcsetattr(slave, TCSANOW, &attrs);
  }

  int error_pipe[2];
  if (::pipe2(error_pipe, O_CLOEXEC) < 0) {
    int error = errno;
    ::close(master);
    ::close(slave);
    return std::unexpected(
        spawn_error(SpawnError::Kind::CreateShellProcessFailed, line->detail + ": " + os_error(error)));
  }

  // Everything the child touches is built before the fork: it may not allocate.
  auto argv = pointers(line->args);
  auto env_strings = environment;
  auto envp = pointers(env_strings);

  // The read end is close-on-exec: the child needs no close of its own.
  pid_t pid = start_child(slave, error_pipe[1], cwd ? cwd->c_str() : nullptr, line->program.c_str(), argv.data(),
                          envp.data());
  int fork_error = pid < 0 ? errno : 0;
  ::close(slave);
  ::close(error_pipe[1]);
  if (pid < 0) {
    ::close(error_pipe[0]);
    ::close(master);
    return std::unexpected(
        spawn_error(SpawnError::Kind::CreateShellProcessFailed, line->detail + ": " + os_error(fork_error)));
  }

  int child_error = 0;
  ssize_t n;
  do {
    n = ::read(error_pipe[0], &child_error, sizeof child_error);
  } while (n < 0 && errno == EINTR);
  ::close(error_pipe[0]);
  if (n == sizeof child_error) {
    ::close(master);
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(
        spawn_error(SpawnError::Kind::CreateShellProcessFailed, line->detail + ": " + os_error(child_error)));
  }

  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) {
    int error = errno;
    Pty orphan(master, pid, -1);  // its drop hangs the shell up and reaps it
    return std::unexpected(spawn_error(SpawnError::Kind::ChildExitWatcherFailed, os_error(error)));
  }
  ::fcntl(pidfd, F_SETFD, FD_CLOEXEC);
  return Pty(master, pid, pidfd);
}

std::string_view spawn_error_text(SpawnError::Kind kind) {
  using Kind = SpawnError::Kind;
  switch (kind) {
    case Kind::CreateAnonymousPipesFailed: return "Could not create anonymous pipes for PTY input/output: ";
    case Kind::CreatePipeFailed: return "Could not create pipe for PTY input/output: ";
    case Kind::CreatePseudoConsoleFailed: return "Could not create a pseudoconsole: ";
    case Kind::InitializeThreadAttributeListFailed: return "Failed to initialize the thread attribute list: ";
    case Kind::SetThreadAttributeListFailed: return "Failed to set psuedoconsole attribute to thread attribute list: ";
    case Kind::CreateShellCommandFailed: return "Failed to encode shell command: ";
    case Kind::CreateShellProcessFailed: return "Failed to create shell process ";
    case Kind::LoadConPtyApiFailed: return "Failed to load ConPTY functions: ";
    case Kind::ChildExitWatcherFailed: return "Failed to add Child Exit watcher: ";
    case Kind::FailedToWriteCommandBytes: return "Failed to write shell command bytes to pty: ";
  }
  return {};
}

std::optional<bool> EchoProbe::echoes() const {
  std::lock_guard lock(mutex_);
  if (master_ < 0) return std::nullopt;
  termios mode{};
  if (::tcgetattr(master_, &mode) != 0) return std::nullopt;
  return (mode.c_lflag & ECHO) != 0;
}

void EchoProbe::close() {
  std::lock_guard lock(mutex_);
  master_ = -1;
}

Pty::Pty(Pty&& other) noexcept
    : master_(std::exchange(other.master_, -1)),
      pid_(std::exchange(other.pid_, -1)),
      pidfd_(std::exchange(other.pidfd_, -1)),
      exit_status_(other.exit_status_),
      echo_probe_(std::move(other.echo_probe_)) {}

Pty::~Pty() {
  if (echo_probe_) echo_probe_->close();
  if (master_ >= 0) {
    // A reaped child's pid may belong to someone else by now: signal its group only before.
    if (pid_ > 0 && !exit_status_) {
      pty_teardown::close_master(master_, pid_);
    } else {
      pty_teardown::drain_master(master_);
      ::close(master_);
    }
  }
  if (pid_ <= 0) {
    if (pidfd_ >= 0) ::close(pidfd_);
    return;
  }
  if (exit_status_ || try_reap()) {
    if (pidfd_ >= 0) ::close(pidfd_);
    return;
  }
  // The hang-up is on its way; give the shell time to save its history without blocking the
  // event loop's exit, then make sure nothing is left behind.
  std::thread([pid = pid_, pidfd = pidfd_] {
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(reap_grace).count());
      int ready;
      do {
        ready = ::poll(&p, 1, ms);
      } while (ready < 0 && errno == EINTR);
      if (ready == 0) ::kill(-pid, SIGKILL);
      ::close(pidfd);
    } else {
      std::this_thread::sleep_for(reap_grace);
      int status;
      if (::waitpid(pid, &status, WNOHANG) != 0) return;
      ::kill(-pid, SIGKILL);
    }
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

void Pty::resize(const PtySize& size) {
  winsize ws = to_winsize(size);
  if (::ioctl(master_, TIOCSWINSZ, &ws) < 0) {
    log::get(log_target)->error("Failed to resize pseudoconsole: {}", os_error(errno));
  }
}

IoResult Pty::read(std::span<char> buffer, std::size_t& count, int& error) {
  return io_result(::read(master_, buffer.data(), buffer.size()), count, error);
}

IoResult Pty::write(std::span<const char> bytes, std::size_t& count, int& error) {
  return io_result(::write(master_, bytes.data(), bytes.size()), count, error);
}

void Pty::write_all(std::string_view bytes) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!bytes.empty()) {
    std::size_t count = 0;
    int error = 0;
    switch (write(bytes, count, error)) {
      case IoResult::Done:
        bytes.remove_prefix(count);
        break;
      case IoResult::Interrupted:
        break;
      case IoResult::WouldBlock: {
        if (std::chrono::steady_clock::now() > deadline) return;
        pollfd p{master_, POLLOUT, 0};
        ::poll(&p, 1, 50);
        break;
      }
      case IoResult::HungUp:
      case IoResult::Failed:
        return;
    }
  }
}

std::optional<ExitStatus> Pty::try_reap() {
  if (exit_status_) return exit_status_;
  if (pid_ <= 0) return std::nullopt;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_) exit_status_ = decode(status);
  return exit_status_;
}

}  // namespace kivo::terminal::local_tty
