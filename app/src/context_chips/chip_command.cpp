/*
 * Runs a short shell command without a terminal and turns its captured output into a value or a
 * list of lines. `run_chip_command` builds the arguments and environment, spawns the shell in its
 * own process group, reads its output through a pipe, then reaps it. One deadline and one cancel
 * flag govern both the reading and the reaping. The two extraction functions give nothing unless
 * the run succeeded and its output is valid UTF-8.
 */
#include "context_chips/chip_command.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "text/utf8.h"

extern char** environ;

namespace kivo::context_chips {
namespace {

using Clock = std::chrono::steady_clock;
// The longest single wait in poll, and so roughly the delay before a cancellation is noticed while
// the command is silent.
constexpr auto poll_slice = std::chrono::milliseconds(10);

// Later layers win: the process environment, then the command's own variables, then the two git
// settings, which the command therefore cannot override.
std::vector<std::string> environment_for(const ChipCommand& command) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    // Splitting at the first equals sign keeps later ones in the value: A=b=c gives the name A and
    // the value b=c.
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos) continue;
    merged.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  for (const auto& [name, value] : command.environment) merged[name] = value;
  // No lock git takes only to refresh its index may block the user's own git commands.
  merged["GIT_OPTIONAL_LOCKS"] = "0";
  // Never ask for a password or open a pager or editor behind the prompt.
  merged["GIT_TERMINAL_PROMPT"] = "0";
  std::vector<std::string> out;
  out.reserve(merged.size());
  for (auto& [name, value] : merged) out.push_back(name + "=" + value);
  return out;
}

// Call this before the child is reaped, while its pid still cannot belong to another process. It
// only sends the signals; the caller must still wait for the child.
void stop(pid_t pid) {
  // The shell leads its own process group: its pipeline goes with it.
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

// The flags skip the user's startup files, which could be slow or print into the captured output.
// The command text stays one argument, so only the chosen shell interprets it.
std::vector<std::string> chip_command_argv(ShellType shell, const std::string& program, const std::string& text) {
  switch (shell) {
    case ShellType::Bash: return {program, "--noprofile", "--norc", "-c", text};
    case ShellType::Zsh: return {program, "-f", "-c", text};
    case ShellType::Fish: return {program, "--no-config", "-c", text};
    case ShellType::PowerShell: return {program, "-NoProfile", "-NonInteractive", "-Command", text};
  }
  return {program, "-c", text};
}

ChipCommandOutcome run_chip_command(const ChipCommand& command) {
  ChipCommandOutcome outcome;
  const std::string program = command.shell_program.value_or(std::string(terminal::short_name(command.shell)));
  const std::vector<std::string> args = chip_command_argv(command.shell, program, command.text);
  const std::vector<std::string> env = environment_for(command);

  // Close-on-exec keeps both ends out of unrelated child processes. The parent closes its write
  // end after the spawn, because the read reports the end only when no write end is open.
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    outcome.message = std::strerror(errno);
    return outcome;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The duplicate on descriptor 1 does not inherit close-on-exec, so it survives into the shell.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (command.working_directory) posix_spawn_file_actions_addchdir_np(&actions, command.working_directory->c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  // Group 0 means a new group whose id is the child's pid, which `stop` relies on when it signals
  // the negative pid.
  posix_spawnattr_setpgroup(&attributes, 0);
  sigset_t none;
  sigemptyset(&none);
  // A blocked mask and ignored signals would otherwise be inherited through exec, so the child
  // starts with nothing blocked and these five at their defaults.
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int s : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD}) sigaddset(&defaults, s);
  posix_spawnattr_setsigdefault(&attributes, &defaults);

  std::vector<char*> argv;
  // The pointers refer to strings held by `args` and `env`, which must stay unchanged until the
  // spawn returns.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    outcome.message = std::strerror(spawned);
    return outcome;
  }

  const auto deadline = Clock::now() + command.time_limit;
  std::optional<ChipCommandOutcome::Status> stopped;
  char buffer[16384];
  while (true) {
    if (command.cancelled && command.cancelled->load()) {
      stopped = ChipCommandOutcome::Status::Cancelled;
      break;
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      stopped = ChipCommandOutcome::Status::TimedOut;
      break;
    }
    const auto wait = std::min<Clock::duration>(deadline - now, poll_slice);
    pollfd fd{out[0], POLLIN, 0};
    // Rounding up turns a remainder below one millisecond into 1 rather than 0, so the loop
    // doesn't spin just before the deadline.
    const int ready = ::poll(&fd, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end of its output
    // Output of exactly the cap is accepted: with a cap of 100 and 90 bytes held, reading 10 more
    // passes and 11 stops the command.
    if (outcome.output.size() + static_cast<std::size_t>(n) > command.output_cap) {
      stopped = ChipCommandOutcome::Status::TooMuchOutput;
      break;
    }
    outcome.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  if (stopped) stop(pid);

  // Its output closed; the shell itself ends at once, or within the time left.
  int status = 0;
  while (true) {
    // After a stop the kill has been sent, so a blocking wait is fine; otherwise the wait only
    // polls, so cancellation and the deadline still apply to a shell that closed its output but
    // keeps running.
    const pid_t reaped = ::waitpid(pid, &status, stopped ? 0 : WNOHANG);
    if (reaped == pid) break;
    if (reaped < 0 && errno != EINTR) break;
    if (reaped == 0) {
      if ((command.cancelled && command.cancelled->load()) || Clock::now() >= deadline) {
        stopped = command.cancelled && command.cancelled->load() ? ChipCommandOutcome::Status::Cancelled
                                                                  : ChipCommandOutcome::Status::TimedOut;
        stop(pid);
        ::waitpid(pid, &status, 0);
        break;
      }
      ::usleep(1000);
    }
  }
  // Partial output is dropped, so a stopped command never yields a truncated value.
  if (stopped) {
    outcome.status = *stopped;
    outcome.output.clear();
    return outcome;
  }
  outcome.status = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChipCommandOutcome::Status::Succeeded
                                                                 : ChipCommandOutcome::Status::Failed;
  return outcome;
}

// Only trailing whitespace is removed: "main\n" gives "main", leading spaces stay, and output of
// nothing but whitespace gives no value.
std::optional<std::string> chip_value_from(const ChipCommandOutcome& outcome) {
  if (outcome.status != ChipCommandOutcome::Status::Succeeded) return std::nullopt;
  if (!text::is_valid_utf8(outcome.output)) return std::nullopt;
  std::string_view value = outcome.output;
  while (!value.empty() && is_space(value.back())) value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

// Nothing is trimmed: "a\nb\n" gives "a", "b" and a final empty line, and empty output gives one
// empty line.
std::optional<std::vector<std::string>> chip_lines_from(const ChipCommandOutcome& outcome) {
  if (outcome.status != ChipCommandOutcome::Status::Succeeded) return std::nullopt;
  if (!text::is_valid_utf8(outcome.output)) return std::nullopt;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const auto end = outcome.output.find('\n', start);
    lines.push_back(outcome.output.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace kivo::context_chips
