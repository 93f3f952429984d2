// A process builder whose spawn can tie the child to this application.
//
// `spawn_in_job` starts the program with an argument vector (never through a shell). A builder
// with `end_with_parent` set, or any builder after `windows::create_job` unless it breaks away,
// puts the child into a job: its own process group and a parent-death signal, so the child ends
// when this application ends, even by SIGKILL. The parent-death signal follows the thread that
// forked, so tied children are forked on one launcher thread that lives as long as the process.
//
// Thread-safe: builders are plain values; spawn may be called from any thread.
#pragma once

#include <sys/types.h>

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace command::blocking {

enum class Stdio { inherit, null, piped };

struct Command {
  std::string program;  // a path, or a name looked up in PATH
  std::vector<std::string> args;
  std::optional<std::string> current_dir;
  bool clear_env = false;
  std::map<std::string, std::optional<std::string>> env;  // nullopt removes the variable
  Stdio stdin_mode = Stdio::inherit;
  Stdio stdout_mode = Stdio::inherit;
  Stdio stderr_mode = Stdio::inherit;
  // The child must end with this process.
  bool end_with_parent = false;
  // Leave the application's own job (the update installer must outlive the application).
  bool breakaway_from_job = false;

  explicit Command(std::string program_path) : program(std::move(program_path)) {}
  Command& arg(std::string value) {
    args.push_back(std::move(value));
    return *this;
  }
};

// A started child. Owns the parent ends of its piped streams; does not end or reap the child
// when destroyed.
class Child {
 public:
  Child(pid_t pid, int stdin_fd, int stdout_fd, int stderr_fd);
  Child(Child&& other) noexcept;
  Child& operator=(Child&&) = delete;
  ~Child();

  pid_t id() const { return pid_; }
  int stdin_fd() const { return stdin_fd_; }    // -1 unless piped
  int stdout_fd() const { return stdout_fd_; }  // -1 unless piped
  int stderr_fd() const { return stderr_fd_; }  // -1 unless piped
  void close_stdin();

  // Waits for the child to end; gives its raw wait status.
  std::expected<int, std::error_code> wait();
  std::expected<void, std::error_code> kill();

 private:
  pid_t pid_;
  int stdin_fd_;
  int stdout_fd_;
  int stderr_fd_;
  bool reaped_ = false;
};

// Starts the child. A failure to start (missing program, exec failure) is the error; a failure
// to tie a started child to a job is logged and the child is still returned.
std::expected<Child, std::error_code> spawn_in_job(const Command& command);

}  // namespace command::blocking
