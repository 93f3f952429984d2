#include "terminal/model/session/command_executor/tmux_executor.h"

#include "log.h"
#include "terminal/model/tmux/commands.h"

namespace kivo::terminal::model::session {

namespace {
constexpr std::string_view log_target = "kivo::terminal::model::session::command_executor::tmux_executor";
}

TmuxCommandExecutor::TmuxCommandExecutor(sync::Sender<writeable_pty::PtyControllerRequest> pty_controller_tx)
    : pty_controller_tx_(std::move(pty_controller_tx)) {}

CommandRequest TmuxCommandExecutor::execute_command(std::string command, const Shell&,
                                                    std::optional<std::string> current_directory,
                                                    std::optional<EnvironmentVariables> environment_variables) {
  std::string id = next_command_id();
  auto [tx, rx] = sync::unbounded<CommandResult>();
  {
    std::lock_guard lock(state_->mutex);
    state_->waiting.insert_or_assign(id, std::move(tx));
  }
  auto line = tmux::to_control_mode_line(
      tmux::RunInBackgroundWindow{id, std::move(command), std::move(current_directory), std::move(environment_variables)});
  if (!pty_controller_tx_.send(writeable_pty::request::TmuxCommand{std::move(line)})) {
    log::get(log_target)->warn("Failed to send TmuxCommand to pty_controller: Disconnected");
  }
  std::weak_ptr<State> weak = state_;
  return CommandRequest(std::move(rx), [weak, id] {
    if (auto state = weak.lock()) {
      std::lock_guard lock(state->mutex);
      state->waiting.erase(id);
    }
  });
}

void TmuxCommandExecutor::on_executed_command(ExecutedExecutorCommandEvent event) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->waiting.find(event.id);
  if (it == state_->waiting.end()) return;
  if (!it->second.is_closed()) {
    auto status = event.exit_code != 0 ? CommandExitStatus::Failure : CommandExitStatus::Success;
    if (!it->second.send(CommandOutput{std::move(event.output), status})) {
      log::get(log_target)->error("Error occurred when sending generator command output: Disconnected");
    }
  }
  state_->waiting.erase(it);
}

}  // namespace kivo::terminal::model::session
