// Which command executor a freshly bootstrapped session gets.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "terminal/model/session/command_executor/command_executor.h"
#include "terminal/writeable_pty/pty_controller_request.h"

namespace kivo::terminal::model::session {

// The two debug settings that steer the choice.
struct ExecutorSettings {
  bool in_band_generators_for_all_sessions = false;
  bool disable_in_band_commands = false;
  // The first PowerShell of the available shells: Git Bash sessions run PowerShell-typed
  // requests with it.
  std::optional<std::filesystem::path> windows_native_shell_path;
};

struct ChosenExecutor {
  std::shared_ptr<CommandExecutor> executor;
  // True when the executor consumes executed-command events (in-band, tmux).
  bool wants_executed_events = false;
  // The in-band executor's rejection channel, drained by the registry.
  std::optional<sync::Receiver<std::string>> rejected_commands;
};

// The executor of a local session: a fresh instance of its shell (in its WSL distribution, or
// Git Bash's), never the session's own terminal.
std::shared_ptr<CommandExecutor> local_executor(const SessionInfo& info, const ExecutorSettings& settings);

ChosenExecutor choose_executor(const SessionInfo& info, const SessionInfo* spawning,
                               const sync::Sender<writeable_pty::PtyControllerRequest>& pty_controller_tx,
                               ExecutorSettings settings);

}  // namespace kivo::terminal::model::session
