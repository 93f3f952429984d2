/*
 * Starts a program on Linux with fork and exec and returns a Child that owns the parent's pipe
 * ends. spawn_in_job settles the path, arguments, environment and pipes before forking, since the
 * forked child must not allocate. fork_and_exec then reports a failed setup or exec through a pipe
 * of its own. Children tied to this process are forked on the Launcher thread, and
 * create_job_object is called for them afterwards.
 */
#include "blocking/command.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "log.h"
#include "windows/job.h"

extern char** environ;

namespace command::blocking {
namespace {

std::error_code os_error(int code) { return {code, std::system_category()}; }

// The program path in quoted debug form, as log lines show it.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Resolves a bare program name through PATH before forking: the child may only make
// async-signal-safe calls, and execvp's search may allocate.
std::optional<std::string> resolve_program(const Command& command) {
  if (command.program.find('/') != std::string::npos) return command.program;
  std::string path = "/usr/local/bin:/usr/bin:/bin";
  // The command's own PATH value wins, then the inherited one unless the environment is cleared,
  // then the fixed default.
  auto override_it = command.env.find("PATH");
  if (override_it != command.env.end() && override_it->second) {
    path = *override_it->second;
  } else if (const char* inherited = std::getenv("PATH"); inherited && !command.clear_env) {
    path = inherited;
  }
  std::size_t start = 0;
  while (start <= path.size()) {
    auto end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    // An empty entry means the current directory. The loop bound includes path.size(), so a
    // trailing colon yields one too: "/a:" tries "/a" and then ".".
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + command.program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

// Starts from the inherited variables, then applies the command's entries, where an entry without
// a value removes the name. With A=1 and B=2 inherited, removing A and setting C=3 gives B=2, C=3.
std::vector<std::string> build_environment(const Command& command) {
  std::map<std::string, std::string> variables;
  if (!command.clear_env) {
    for (char** entry = environ; *entry; ++entry) {
      std::string_view text(*entry);
      auto eq = text.find('=');
      if (eq == std::string_view::npos) continue;
      variables.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
    }
  }
  for (const auto& [name, value] : command.env) {
    if (value) variables[name] = *value;
    else variables.erase(name);
  }
  std::vector<std::string> out;
  for (auto& [name, value] : variables) out.push_back(name + "=" + value);
  return out;
}

struct Pipe {
  int read = -1;
  int write = -1;
};

// Resetting to -1 makes a repeated call harmless, so cleanup code can run over descriptors already
// closed or never opened.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Everything the forked child needs, prepared before the fork.
struct Prepared {
  std::string path;
  std::vector<std::string> argv_storage;
  std::vector<std::string> env_storage;
  // These point into the strings stored above. A copied Prepared would still point at the
  // original's strings.
  std::vector<char*> argv;
  std::vector<char*> envp;
};

// Returns once exec has succeeded or failed. Both ends of the error pipe close on exec, so success
// shows up as end of file, while a failing child writes its errno first.
std::expected<pid_t, std::error_code> fork_and_exec(const Command& command, const Prepared& prepared,
                                                    bool tied, Pipe streams[3]) {
  Pipe error_pipe;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(os_error(errno));
  error_pipe = {fds[0], fds[1]};
  const pid_t parent = ::getpid();
  const Stdio modes[3] = {command.stdin_mode, command.stdout_mode, command.stderr_mode};

  pid_t pid = ::fork();
  if (pid < 0) {
    // Saved first because closing the descriptors may overwrite errno.
    int saved = errno;
    close_fd(error_pipe.read);
    close_fd(error_pipe.write);
    return std::unexpected(os_error(saved));
  }
  if (pid == 0) {
    // Child: async-signal-safe calls only.
    auto fail = [&](int code) {
      // _exit skips the exit handlers and buffered output copied from the parent, which would
      // otherwise run or be written twice.
      [[maybe_unused]] auto written = ::write(error_pipe.write, &code, sizeof code);
      ::_exit(127);
    };
    if (tied) {
      ::setpgid(0, 0);
      if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail(errno);
      // The parent may have ended between fork and prctl; then nobody would signal us.
      if (::getppid() != parent) ::_exit(1);
    }
    // The signal mask and ignored signals survive exec, so the program would otherwise start with
    // whatever the forking thread had blocked or the process had ignored.
    sigset_t all;
    ::sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    for (int signal_number : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD}) {
      ::signal(signal_number, SIG_DFL);
    }
    for (int target = 0; target < 3; ++target) {
      if (modes[target] == Stdio::null) {
        int null_fd = ::open("/dev/null", target == 0 ? O_RDONLY : O_WRONLY);
        if (null_fd < 0 || ::dup2(null_fd, target) < 0) fail(errno);
        ::close(null_fd);
      } else if (modes[target] == Stdio::piped) {
        // The child reads from its stdin pipe and writes to the other two. A mode that is neither
        // null nor piped leaves the inherited descriptor in place.
        int end = target == 0 ? streams[target].read : streams[target].write;
        if (::dup2(end, target) < 0) fail(errno);
      }
    }
    // Descriptors other threads opened without close-on-exec must not leak into the child.
    ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
    // This comes before execve, so a relative program path is looked up from the new directory.
    if (command.current_dir && ::chdir(command.current_dir->c_str()) != 0) fail(errno);
    ::execve(prepared.path.c_str(), prepared.argv.data(), prepared.envp.data());
    fail(errno);
  }

  // The parent's own write end must be closed before the read, or end of file would never arrive
  // and the read would block.
  close_fd(error_pipe.write);
  if (tied) ::setpgid(pid, pid);  // also from this side, so the group exists when we return
  int child_error = 0;
  ssize_t got;
  do {
    got = ::read(error_pipe.read, &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  close_fd(error_pipe.read);
  // A full int means setup or exec failed. The child is then reaped here, because the caller gets
  // no pid to wait for.
  if (got == static_cast<ssize_t>(sizeof child_error)) {
    ::waitpid(pid, nullptr, 0);
    return std::unexpected(os_error(child_error));
  }
  return pid;
}

// The one thread that forks tied children: it never exits, so their parent-death signal fires
// only when the process ends.
class Launcher {
 public:
  // The launcher of this process. A process forked without exec has no launcher thread (only
  // the forking thread survives a fork), so it gets a launcher of its own. Launchers are never
  // destroyed, like their threads; two threads racing here may both make one, which is harmless.
  static Launcher& instance() {
    static std::atomic<Launcher*> current{nullptr};
    static std::atomic<pid_t> owner{0};
    const pid_t self = ::getpid();
    Launcher* launcher = current.load();
    // After a fork the copied `current` is still set, but `owner` holds the parent's pid, and the
    // mismatch leads to a new launcher.
    if (launcher && owner.load() == self) return *launcher;
    auto* fresh = new Launcher;
    current.store(fresh);
    owner.store(self);
    return *fresh;
  }

  // Blocks until the launcher thread has run `work`, and rethrows what it throws. Calling this
  // from that same thread would deadlock.
  template <typename F>
  auto run(F work) -> decltype(work()) {
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto result = task.get_future();
    {
      std::lock_guard lock(mutex_);
      // Queued by reference because std::function needs a copyable callable and packaged_task can
      // only be moved.
      queue_.emplace_back([&task] { task(); });
    }
    wake_.notify_one();
    return result.get();
  }

 private:
  Launcher() {
    std::thread thread([this] {
      for (;;) {
        std::function<void()> work;
        {
          std::unique_lock lock(mutex_);
          wake_.wait(lock, [this] { return !queue_.empty(); });
          work = std::move(queue_.front());
          queue_.pop_front();
        }
        // Runs outside the lock, so other threads can queue work meanwhile. Jobs run one at a
        // time, in queue order.
        work();
      }
    });
    thread.detach();
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace

Child::Child(pid_t pid, int stdin_fd, int stdout_fd, int stderr_fd)
    : pid_(pid), stdin_fd_(stdin_fd), stdout_fd_(stdout_fd), stderr_fd_(stderr_fd) {}

// The descriptors move and leave -1 behind, so the source's destructor closes nothing. The pid is
// copied, so the source still names the process.
Child::Child(Child&& other) noexcept
    : pid_(other.pid_),
      stdin_fd_(std::exchange(other.stdin_fd_, -1)),
      stdout_fd_(std::exchange(other.stdout_fd_, -1)),
      stderr_fd_(std::exchange(other.stderr_fd_, -1)),
      reaped_(other.reaped_) {}

// Closes the pipes only. The process is neither killed nor reaped, so the caller has to call
// wait() to collect it.
Child::~Child() {
  close_fd(stdin_fd_);
  close_fd(stdout_fd_);
  close_fd(stderr_fd_);
}

void Child::close_stdin() { close_fd(stdin_fd_); }

// Returns the raw waitpid status, to be decoded with WIFEXITED and the like: exit code 3 arrives
// as 768. It does not close stdin, so a child that reads to end of file needs close_stdin() first
// or this may block.
std::expected<int, std::error_code> Child::wait() {
  int status = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &status, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return std::unexpected(os_error(errno));
  reaped_ = true;
  return status;
}

std::expected<void, std::error_code> Child::kill() {
  // Once reaped, the pid may belong to an unrelated process, so no signal is sent.
  if (reaped_) return std::unexpected(os_error(ESRCH));
  if (::kill(pid_, SIGKILL) != 0) return std::unexpected(os_error(errno));
  return {};
}

std::expected<Child, std::error_code> spawn_in_job(const Command& command) {
  auto path = resolve_program(command);
  if (!path) return std::unexpected(os_error(ENOENT));

  Prepared prepared;
  prepared.path = *path;
  // argv[0] is the name as the caller gave it, not the resolved path.
  prepared.argv_storage.push_back(command.program);
  prepared.argv_storage.insert(prepared.argv_storage.end(), command.args.begin(), command.args.end());
  prepared.env_storage = build_environment(command);
  // Pointers are collected only after the storage has stopped growing, because a reallocation
  // would leave them dangling.
  for (auto& text : prepared.argv_storage) prepared.argv.push_back(text.data());
  prepared.argv.push_back(nullptr);
  for (auto& text : prepared.env_storage) prepared.envp.push_back(text.data());
  prepared.envp.push_back(nullptr);

  Pipe streams[3];
  const Stdio modes[3] = {command.stdin_mode, command.stdout_mode, command.stderr_mode};
  auto close_streams = [&] {
    for (auto& stream : streams) {
      close_fd(stream.read);
      close_fd(stream.write);
    }
  };
  for (int i = 0; i < 3; ++i) {
    if (modes[i] != Stdio::piped) continue;
    int fds[2];
    // Close-on-exec keeps a child started by another thread from holding these ends open, which
    // would delay end of file for the reader.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      int saved = errno;
      close_streams();
      return std::unexpected(os_error(saved));
    }
    streams[i] = {fds[0], fds[1]};
  }

  // end_with_parent ties the child in every case. Otherwise it is tied when this process is in a
  // job and the command does not ask to break away.
  const bool tied = command.end_with_parent ||
                    (windows::current_process_in_job() && !command.breakaway_from_job);
  auto spawn = [&] { return fork_and_exec(command, prepared, tied, streams); };
  auto pid = tied ? Launcher::instance().run(spawn) : spawn();
  if (!pid) {
    close_streams();
    return std::unexpected(pid.error());
  }

  // Keep only the parent's ends.
  close_fd(streams[0].read);
  // If the parent kept the write ends, reading the child's output would never reach end of file.
  close_fd(streams[1].write);
  close_fd(streams[2].write);
  // The Child now owns these descriptors, so close_streams must not run after this point.
  Child child(*pid, streams[0].write, streams[1].read, streams[2].read);

  if (tied) {
    auto joined = windows::create_job_object({.child = *pid,
                                              .assign_current_process = false,
                                              .allow_breakaway_only = false});
    // The program is already running, so a failure here is logged and the child is still returned.
    if (!joined) {
      kivo::log::get("command::blocking")
          ->error("Failed to create job object for command {}: {}", quoted(command.program),
                  joined.error().display_text());
    }
  }
  return child;
}

}  // namespace command::blocking
