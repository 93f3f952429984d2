/*
 * Runs a child process to its end and collects both of its output streams. run_child does the
 * blocking work: pipes, spawn, a poll loop until both pipes close, then the wait for the exit
 * status. spawn_child_request puts that on a detached thread and sends the outcome through a
 * channel. The thread and the request's abandon handler share one atomic pid, which settles who
 * kills the child when the request is dropped around the time of the start.
 */
#include "terminal/model/session/command_executor/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

#include "log.h"
#include "terminal/local_tty/environment.h"

namespace kivo::terminal::model::session {

namespace {
ChildError not_started(int error) { return {false, std::strerror(error)}; }
ChildError lost(int error) { return {true, std::strerror(error)}; }
}  // namespace

std::expected<ChildResult, ChildError> run_child(const ChildProcess& child, const std::function<void(pid_t)>& started) {
  if (child.argv.empty()) return std::unexpected(ChildError{false, "no program"});
  int out[2], err[2];
  // Close-on-exec keeps the pipe ends from leaking into children; the dup2 actions below give this
  // child plain copies as its descriptors 1 and 2.
  if (::pipe2(out, O_CLOEXEC) < 0) return std::unexpected(not_started(errno));
  if (::pipe2(err, O_CLOEXEC) < 0) {
    // Saved first because close may overwrite errno.
    int e = errno;
    ::close(out[0]);
    ::close(out[1]);
    return std::unexpected(not_started(e));
  }
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  if (child.current_directory) ::posix_spawn_file_actions_addchdir_np(&actions, child.current_directory->c_str());

  auto env = local_tty::process_environment();
  // The child's own variables win over inherited ones of the same name.
  for (const auto& [name, value] : child.environment) env[name] = value;
  auto env_strings = local_tty::environment_block(env);
  // These arrays only point into env_strings and args, so both must stay alive and unchanged until
  // the spawn; each array ends with a null pointer as exec requires.
  std::vector<char*> envp, argv;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = child.argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  // The error comes back as the return value, not in errno. The parent's write ends are closed
  // afterwards because a read reports end of file only once every copy of the write end is gone.
  int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    return std::unexpected(not_started(rc));
  }
  if (started) started(pid);

  ChildResult result;
  // Both pipes are watched together: reading one to its end first could leave the child stuck
  // writing to the other once that pipe is full.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.standard_output, &result.standard_error};
  int open_count = 2;
  int read_error = 0;
  char buffer[65536];
  while (open_count > 0 && read_error == 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno != EINTR) read_error = errno;
      continue;
    }
    for (int i = 0; i < 2; ++i) {
      // poll skips a negative descriptor, so a finished pipe keeps its slot. POLLHUP counts as
      // readable because data may still be waiting after the writer has gone.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // End of file and a real error both close the pipe, but only the error ends the loop
        // early; an interrupted read is tried again on the next round.
        if (n < 0) read_error = errno;
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  // After a read error a pipe can still be open. Closing it before the wait matters, since a child
  // blocked on a full pipe would otherwise never end.
  for (auto& f : fds) {
    if (f.fd >= 0) ::close(f.fd);
  }
  int status = 0;
  int wait_error = 0;
  // Runs even after a read error, so that the child is reaped.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno == EINTR) continue;
    // With SIGCHLD ignored the system reaps the child itself and its status is gone.
    wait_error = errno;
    break;
  }
  if (read_error != 0) return std::unexpected(lost(read_error));
  if (wait_error != 0) return std::unexpected(lost(wait_error));
  // A child that exits with 3 gives 3; one killed by a signal has no exit code and gives -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void log_collection_failure(const CollectionFailureLog& log, std::string_view error) {
  if (command_text_may_be_logged()) {
    log::get(log.target)->warn("error executing command {} with error {}", log.command, error);
  } else {
    log::get(log.target)->warn("error executing local command");
  }
}

CommandRequest spawn_child_request(ChildProcess child, std::optional<CollectionFailureLog> log,
                                   std::function<void(pid_t)> started, std::function<void(pid_t)> finished) {
  auto [tx, rx] = sync::unbounded<CommandResult>();
  // 0 until the child runs; -1 once the request was abandoned, so a late start is killed at once.
  auto pid = std::make_shared<std::atomic<pid_t>>(0);
  std::thread([child = std::move(child), log = std::move(log), tx = std::move(tx), pid, started = std::move(started),
               finished = std::move(finished)] {
    pid_t own = 0;
    auto result = run_child(child, [&](pid_t p) {
      own = p;
      pid_t expected = 0;
      // The swap succeeds only from 0. If the request was dropped first the value is already -1,
      // and the child is killed here because the abandon handler had no pid to kill.
      if (!pid->compare_exchange_strong(expected, p)) ::kill(p, SIGKILL);
      if (started) started(p);
    });
    // Called once the wait is over, and only for a child that started, so it pairs with the
    // started callback.
    if (finished && own > 0) finished(own);
    if (!result) {
      // A child that never ran is reported through the request alone; only a lost output is
      // logged.
      if (result.error().started && log) log_collection_failure(*log, result.error().message);
      (void)tx.send(std::unexpected(CommandError{result.error().message}));
      return;
    }
    // A zero exit gives the standard output; any other the standard error.
    if (result->exit_code == 0) {
      (void)tx.send(CommandOutput{std::move(result->standard_output), CommandExitStatus::Success});
    } else {
      (void)tx.send(CommandOutput{std::move(result->standard_error), CommandExitStatus::Failure});
    }
  }).detach();
  return CommandRequest(std::move(rx), [pid] {
    // Leaves -1 behind for a child not yet started: the old value 0 means there is nothing to kill
    // here, and the thread sees the -1 when it tries to store its pid.
    pid_t running = pid->exchange(-1);
    if (running > 0) ::kill(running, SIGKILL);
  });
}

}  // namespace kivo::terminal::model::session
