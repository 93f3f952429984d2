#include "terminal/model/session/command_executor/in_band_command_executor.h"

#include "log.h"
#include "terminal/shell/quote.h"

namespace kivo::terminal::model::session {

namespace {
constexpr std::string_view log_target = "kivo::terminal::model::session::command_executor::in_band_command_executor";
}  // namespace

std::string in_band_command_text(ShellType shell, std::string_view id, std::string_view command) {
  const std::string quoted = quote_for_shell(shell, command);
  switch (shell) {
    case ShellType::Fish:
      return " kivo_run_generator_command " + std::string(id) + " " + quoted;
    case ShellType::PowerShell:
      return "Kivo-Run-GeneratorCommand " + std::string(id) + " " + quoted + " -ErrorAction Ignore";
    case ShellType::Zsh:
    case ShellType::Bash:
      break;
  }
  return "kivo_run_generator_command " + std::string(id) + " " + quoted;
}

InBandCommandExecutor::InBandCommandExecutor(sync::Sender<writeable_pty::PtyControllerRequest> pty_controller_tx,
                                             sync::Sender<std::string> rejected_command_tx)
    : state_(std::make_shared<State>(std::move(pty_controller_tx), std::move(rejected_command_tx))) {}

void InBandCommandExecutor::State::run_next_if_idle() {
  std::lock_guard in_flight_lock(in_flight_mutex);
  if (in_flight) return;
  std::lock_guard queue_lock(queue_mutex);
  if (queue.empty()) return;
  in_flight = std::move(queue.front());
  queue.pop_front();
  if (command_text_may_be_logged()) {
    log::get(log_target)->info("Running in-band command {}: {}", in_flight->id, in_flight->command);
  } else {
    log::get(log_target)->info("Running in-band command {}", in_flight->id);
  }
  auto sent = pty_controller_tx.send(writeable_pty::request::InBandCommand{
      in_band_command_text(in_flight->shell, in_flight->id, in_flight->command), in_flight->id, in_flight->shell,
      rejected_command_tx});
  if (!sent) log::get(log_target)->warn("Failed to send InBandCommand to pty_controller: Disconnected");
}

void InBandCommandExecutor::State::cancel_command(const std::string& id) {
  if (!pty_controller_tx.send(writeable_pty::request::CancelInBandCommand{id})) {
    log::get(log_target)->warn("Failed to cancel in band command: Disconnected");
  }
  bool was_in_flight = false;
  {
    std::lock_guard lock(in_flight_mutex);
    if (in_flight && in_flight->id == id) {
      in_flight.reset();
      was_in_flight = true;
    }
  }
  {
    std::lock_guard lock(queue_mutex);
    std::erase_if(queue, [&](const Pending& p) { return p.id == id; });
  }
  if (was_in_flight) run_next_if_idle();
}

CommandRequest InBandCommandExecutor::execute_command(std::string command, const Shell& shell,
                                                      std::optional<std::string>, std::optional<EnvironmentVariables>) {
  std::string id = next_command_id();
  auto [tx, rx] = sync::unbounded<CommandResult>();
  {
    std::lock_guard lock(state_->queue_mutex);
    state_->queue.push_back(Pending{id, std::move(command), shell.shell_type, std::move(tx)});
  }
  state_->run_next_if_idle();
  std::weak_ptr<State> weak = state_;
  return CommandRequest(std::move(rx), [weak, id] {
    if (auto state = weak.lock()) state->cancel_command(id);
  });
}

void InBandCommandExecutor::on_executed_command(ExecutedExecutorCommandEvent event) {
  {
    std::lock_guard lock(state_->in_flight_mutex);
    if (state_->in_flight) {
      if (state_->in_flight->id != event.id) {
        log::get(log_target)->warn("Cached in-band command ID {} does not match ID of executed in-band command output {}",
                                   state_->in_flight->id, event.id);
      } else {
        auto done = std::move(*state_->in_flight);
        state_->in_flight.reset();
        if (done.output_tx && !done.output_tx->is_closed()) {
          auto status = event.exit_code != 0 ? CommandExitStatus::Failure : CommandExitStatus::Success;
          if (!done.output_tx->send(CommandOutput{std::move(event.output), status})) {
            log::get(log_target)->error("Error occurred when sending generator command output: Disconnected");
          }
        }
      }
    }
  }
  state_->run_next_if_idle();
}

void InBandCommandExecutor::on_rejected_command(const std::string& id) {
  {
    std::lock_guard lock(state_->in_flight_mutex);
    if (!state_->in_flight || state_->in_flight->id != id) return;
    auto rejected = std::move(*state_->in_flight);
    state_->in_flight.reset();
    if (rejected.output_tx && !rejected.output_tx->is_closed()) {
      if (!rejected.output_tx->send(CommandOutput{"", CommandExitStatus::Failure})) {
        log::get(log_target)->warn("Error occurred when sending generator command output: Disconnected");
      }
    }
  }
  state_->run_next_if_idle();
}

void InBandCommandExecutor::cancel_active_commands() {
  std::lock_guard in_flight_lock(state_->in_flight_mutex);
  std::lock_guard queue_lock(state_->queue_mutex);
  state_->in_flight.reset();
  state_->queue.clear();
}

}  // namespace kivo::terminal::model::session
