// One auxiliary child process with captured output, for the executors that run commands outside
// the terminal: standard input is /dev/null, standard output and error are captured, extra
// variables are added to the inherited environment.
#pragma once

#include <sys/types.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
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

// Starts the child; `started` receives its pid before the output is collected. Blocks the
// calling thread until the child ends. Errors carry the system's text.
std::expected<ChildResult, std::string> run_child(const ChildProcess& child,
                                                  const std::function<void(pid_t)>& started = nullptr);

// Runs the child on its own thread and answers through a request; dropping the request before
// it finished kills the child.
CommandRequest spawn_child_request(ChildProcess child, std::function<void(pid_t)> started = nullptr,
                                   std::function<void(pid_t)> finished = nullptr);

}  // namespace kivo::terminal::model::session
