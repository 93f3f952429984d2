// Runs auxiliary commands in background windows of the tmux control-mode session the shell runs
// in; each answer comes back as an `ExecutedExecutorCommandEvent` with the command's id.
#pragma once

#include <mutex>
#include <unordered_map>

#include "terminal/model/session/command_executor/command_executor.h"
#include "terminal/writeable_pty/pty_controller_request.h"

namespace kivo::terminal::model::session {

class TmuxCommandExecutor final : public CommandExecutor {
 public:
  explicit TmuxCommandExecutor(sync::Sender<writeable_pty::PtyControllerRequest> pty_controller_tx);

  std::string debug_text() const override { return "TmuxCommandExecutor {}"; }
  CommandRequest execute_command(std::string command, const Shell& shell, std::optional<std::string> current_directory,
                                 std::optional<EnvironmentVariables> environment_variables) override;
  void cancel_active_commands() override {}
  bool supports_parallel_execution() const override { return true; }

  void on_executed_command(ExecutedExecutorCommandEvent event);

 private:
  struct State {
    std::mutex mutex;
    std::unordered_map<std::string, sync::Sender<CommandResult>> waiting;
  };
  sync::Sender<writeable_pty::PtyControllerRequest> pty_controller_tx_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kivo::terminal::model::session
