// Runs auxiliary commands inside the session's own shell: each command is written through the
// PTY controller as a call of the integration's wrapper function, and its framed output comes
// back as an `ExecutedExecutorCommandEvent`.
//
// One command is in flight at a time; the next is written only after the in-flight one finished,
// was rejected (a user command was running) or was abandoned. Lock order: in-flight before
// queue; no lock is held while sending. The event handlers run on the UI thread; requests may be
// made and dropped on any thread.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "terminal/model/session/command_executor/command_executor.h"
#include "terminal/writeable_pty/pty_controller_request.h"

namespace kivo::terminal::model::session {

// The wrapper call written into the shell for command `command` with id `id`; the command is
// quoted for that shell, so nothing in it can end the argument early.
std::string in_band_command_text(ShellType shell, std::string_view id, std::string_view command);

class InBandCommandExecutor final : public CommandExecutor {
 public:
  InBandCommandExecutor(sync::Sender<writeable_pty::PtyControllerRequest> pty_controller_tx,
                        sync::Sender<std::string> rejected_command_tx);

  std::string debug_text() const override { return "InBandCommandExecutor {}"; }
  CommandRequest execute_command(std::string command, const Shell& shell, std::optional<std::string>,
                                 std::optional<EnvironmentVariables>) override;
  void cancel_active_commands() override;
  bool supports_parallel_execution() const override { return false; }

  void on_executed_command(ExecutedExecutorCommandEvent event);
  void on_rejected_command(const std::string& id);

 private:
  struct Pending {
    std::string id;
    std::string command;
    ShellType shell;
    std::optional<sync::Sender<CommandResult>> output_tx;
  };
  struct State {
    State(sync::Sender<writeable_pty::PtyControllerRequest> controller, sync::Sender<std::string> rejected)
        : pty_controller_tx(std::move(controller)), rejected_command_tx(std::move(rejected)) {}
    sync::Sender<writeable_pty::PtyControllerRequest> pty_controller_tx;
    sync::Sender<std::string> rejected_command_tx;
    std::mutex in_flight_mutex;
    std::optional<Pending> in_flight;
    std::mutex queue_mutex;
    std::deque<Pending> queue;

    void run_next_if_idle();
    void cancel_command(const std::string& id);
  };
  std::shared_ptr<State> state_;
};

}  // namespace kivo::terminal::model::session
