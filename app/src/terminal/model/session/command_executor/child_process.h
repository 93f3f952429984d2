// One auxiliary child process with captured output, for the executors that run commands outside
// the terminal: standard input is /dev/null, standard output and error are captured, extra
// variables are added to the inherited environment.
#pragma once

#include <sys/types.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/model/session/command_executor/command_executor.h"

namespace kivo::terminal::model::session {

struct ChildResult {
  int exit_code = -1;  // -1 when a signal ended it
  std::string standard_output;
  std::string standard_error;
};

struct ChildProcess {
  std::vector<std::string> argv;
  EnvironmentVariables environment;  // added to the inherited environment
  std::optional<std::string> current_directory;
};

struct ChildError {
  // False when the child never ran; true when it ran but its output or exit status was lost.
  bool started = false;
  std::string message;  // the system's text
};

// Starts the child; `started` receives its pid before the output is collected. Blocks the
// calling thread until the child ends.
std::expected<ChildResult, ChildError> run_child(const ChildProcess& child,
                                                 const std::function<void(pid_t)>& started = nullptr);

// Where a lost output is reported: the executor's log target and the command as the caller gave it.
struct CollectionFailureLog {
  std::string_view target;
  std::string command;
};

// Warns that the output of `command` could not be collected; the command text appears only on
// the channels whose logs may hold it.
void log_collection_failure(const CollectionFailureLog& log, std::string_view error);

// Runs the child on its own thread and answers through a request; dropping the request before
// it finished kills the child. A lost output is logged to `log` when one is given.
CommandRequest spawn_child_request(ChildProcess child, std::optional<CollectionFailureLog> log = std::nullopt,
                                   std::function<void(pid_t)> started = nullptr,
                                   std::function<void(pid_t)> finished = nullptr);

}  // namespace kivo::terminal::model::session
