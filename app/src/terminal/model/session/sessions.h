// The sessions of one terminal pane by id, and the step that turns a bootstrapped shell's info
// into a live `Session` with its command executor.
//
// UI thread only. Output of commands run inside the terminal reaches the session's executor
// through a per-session channel; `pump` drains those channels (the owner calls it when woken,
// as the UI framework's stream subscription would).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/app_context.h"
#include "terminal/model/session/command_executor/choose.h"

namespace kivo::terminal::model::block {
class Block;
}

namespace kivo::terminal::model::session {

namespace sessions_event {
struct PendingSessionStarted {
  SessionId session_id;
};
struct SessionBootstrapped {
  std::optional<std::string> spawning_command;
  Shell shell;
  std::optional<SubshellInfo> subshell_info;
  SessionId session_id;
  SessionType session_type;
};
struct PromptEnvironmentChanged {
  SessionId session_id;
};
struct ActivityRecorded {
  SessionId session_id;
};
}  // namespace sessions_event
using SessionsEvent = std::variant<sessions_event::PendingSessionStarted, sessions_event::SessionBootstrapped,
                                   sessions_event::PromptEnvironmentChanged, sessions_event::ActivityRecorded>;

struct SessionsDeps {
  std::function<void(SessionsEvent)> emit;
  std::function<ExecutorSettings()> executor_settings;
  // Registers the session with History and appends its restored block commands.
  std::function<void(const std::shared_ptr<const Session>&, const std::vector<std::string>& restored)> register_history;
};

class Sessions {
 public:
  Sessions(sync::Sender<writeable_pty::PtyControllerRequest> pty_controller_tx, SessionsDeps deps);

  void record_bootstrap_start(SessionId session);
  void on_bootstrapped(const SessionInfo& info, std::optional<std::string> spawning_command,
                       const std::vector<std::string>& restored_block_commands,
                       std::optional<double> rcfiles_duration_seconds);
  std::shared_ptr<const Session> get(SessionId session) const;
  void send_executor_event(SessionId session, ExecutedExecutorCommandEvent event);
  void set_executor_override(std::shared_ptr<CommandExecutor> executor) { executor_override_ = std::move(executor); }
  // Replaces a session's prompt environment; emits when it changed.
  void set_prompt_environment(SessionId session, std::map<std::string, std::string> environment);
  // The user acted in the session now; the latest instant replaces the one before, and every
  // record is announced.
  void record_activity(SessionId session);
  std::optional<std::chrono::steady_clock::time_point> latest_activity(SessionId session) const;
  void pump();

 private:
  struct Wiring {
    std::shared_ptr<CommandExecutor> executor;
    std::optional<sync::Receiver<ExecutedExecutorCommandEvent>> events;
    std::optional<sync::Receiver<std::string>> rejected;
  };

  sync::Sender<writeable_pty::PtyControllerRequest> pty_controller_tx_;
  SessionsDeps deps_;
  std::map<SessionId, std::chrono::steady_clock::time_point> bootstrap_start_times_;
  std::map<SessionId, std::shared_ptr<const Session>> sessions_;
  std::map<SessionId, sync::Sender<ExecutedExecutorCommandEvent>> executed_command_senders_;
  std::map<SessionId, Wiring> wiring_;
  std::map<SessionId, std::map<std::string, std::string>> prompt_environment_;
  std::map<SessionId, std::chrono::steady_clock::time_point> activity_;
  std::shared_ptr<CommandExecutor> executor_override_;
};

// A terminal's registry as a model of the application: it emits its events as the model's own,
// chooses executors by the debug settings, and registers each bootstrapped session with the
// History singleton (when there is one).
kivoui::core::ModelHandle<Sessions> add_sessions_model(
    kivoui::core::AppContext& app, sync::Sender<writeable_pty::PtyControllerRequest> pty_controller_tx);

// The session a block ran in, as the registry holds it; null without a session id or when the
// registry does not know it.
std::shared_ptr<const Session> session_of(const block::Block& block, const Sessions& sessions);

// Whether the session runs PowerShell; absent when the registry does not know the session.
std::optional<bool> runs_powershell(const Sessions& sessions, SessionId session);

// The name of the command a block ran: the command's first word, or, when that is an alias of
// the block's session, the first word of its expansion (one level). Absent without a session or
// a first word.
std::optional<std::string> top_level_command(const block::Block& block, const Sessions& sessions);

}  // namespace kivo::terminal::model::session
