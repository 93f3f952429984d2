// The interface through which a session's auxiliary commands run (completion generators,
// executable listings, history reads), and the request a caller holds while one runs.
//
// Threads: executors are shared between tasks; every operation is thread-safe. A request's
// result may be awaited on any thread. Dropping a request before its result arrived abandons it
// (each executor says what that does: the in-band one withdraws the command, the process ones
// kill their child).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "sync/channel.h"
#include "terminal/model/session/session_info.h"

namespace kivo::terminal::model::session {

enum class CommandExitStatus : std::uint8_t { Success = 0, Failure = 1 };

struct CommandOutput {
  std::string output;  // bytes; callers decode them
  CommandExitStatus status = CommandExitStatus::Success;
};

struct CommandError {
  std::string message;
};

using CommandResult = std::expected<CommandOutput, CommandError>;
using EnvironmentVariables = std::map<std::string, std::string>;

// The output of a command run inside the terminal, decoded from its framing by the terminal model.
struct ExecutedExecutorCommandEvent {
  std::string id;
  std::string output;
  std::int64_t exit_code = 0;
};

class CommandRequest {
 public:
  CommandRequest(sync::Receiver<CommandResult> result, std::function<void()> on_abandon)
      : result_(std::move(result)), on_abandon_(std::move(on_abandon)) {}
  CommandRequest(CommandRequest&&) = default;
  ~CommandRequest() {
    if (!done_ && on_abandon_) on_abandon_();
  }

  // Waits for the result; a channel closed without one is the error "channel closed".
  CommandResult wait();
  // The result when it has arrived.
  std::optional<CommandResult> try_get();

 private:
  sync::Receiver<CommandResult> result_;
  std::function<void()> on_abandon_;
  bool done_ = false;
};

// A request that already has its answer.
CommandRequest ready_request(CommandResult result);

class CommandExecutor {
 public:
  virtual ~CommandExecutor() = default;
  virtual std::string debug_text() const = 0;
  virtual CommandRequest execute_command(std::string command, const Shell& shell,
                                         std::optional<std::string> current_directory,
                                         std::optional<EnvironmentVariables> environment_variables) = 0;
  virtual void cancel_active_commands() = 0;
  virtual bool supports_parallel_execution() const = 0;
};

// True on the Dev, Integration and Local channels, whose logs may name the commands executors run.
bool command_text_may_be_logged();

// Ids that tie a command written into the shell to the output it frames. From a process-wide
// counter: clock-based ids collide when two commands start within one microsecond.
std::string next_command_id();

class NoOpCommandExecutor final : public CommandExecutor {
 public:
  std::string debug_text() const override { return "NoOpCommandExecutor"; }
  CommandRequest execute_command(std::string, const Shell&, std::optional<std::string>,
                                 std::optional<EnvironmentVariables>) override {
    return ready_request(std::unexpected(CommandError{"Did not execute command; using NoOpCommandExecutor"}));
  }
  void cancel_active_commands() override {}
  bool supports_parallel_execution() const override { return false; }
};

}  // namespace kivo::terminal::model::session
