#include "terminal/model/session/command_executor/local_command_executor.h"

#include "log.h"
#include "terminal/model/session/command_executor/child_process.h"
#include "terminal/model/session/command_executor/local_command_executor_debug.h"

namespace kivo::terminal::model::session {

namespace {
constexpr std::string_view log_target = "kivo::terminal::model::session::command_executor::local_command_executor";
}

std::string_view default_program(ShellType shell) { return short_name(shell); }

std::string_view no_startup_files_flag(ShellType shell) {
  switch (shell) {
    case ShellType::Zsh: return "-f";
    case ShellType::Bash: return "--norc";
    case ShellType::Fish: return "--no-config";
    case ShellType::PowerShell: return "-NoProfile";
  }
  return "--norc";
}

std::string_view login_flag(ShellType shell) { return shell == ShellType::PowerShell ? "-Login" : "-l"; }

LocalCommandExecutor::LocalCommandExecutor(std::optional<std::filesystem::path> local_shell_path, ShellType shell_type)
    : local_shell_path_(std::move(local_shell_path)), shell_type_(shell_type) {}

std::string LocalCommandExecutor::debug_text() const {
  return local_command_executor_debug_text(local_shell_path_, shell_type_, *pids_mutex_, *spawned_children_pids_);
}

CommandRequest LocalCommandExecutor::execute_command(std::string command, const Shell&,
                                                     std::optional<std::string> current_directory,
                                                     std::optional<EnvironmentVariables> environment_variables) {
  return execute_with_first_argument(std::move(command), no_startup_files_flag(shell_type_), std::move(current_directory),
                                     std::move(environment_variables));
}

CommandRequest LocalCommandExecutor::execute_with_first_argument(
    std::string command, std::string_view first_argument, std::optional<std::string> current_directory,
    std::optional<EnvironmentVariables> environment_variables) {
  std::string program;
  if (local_shell_path_) {
    program = local_shell_path_->string();
  } else {
    log::get(log_target)->warn("local_shell_path was None for a local session");
    program = std::string(default_program(shell_type_));
  }
  ChildProcess child{{program, std::string(first_argument), "-c", command},
                     environment_variables.value_or(EnvironmentVariables{}),
                     std::move(current_directory)};
  auto mutex = pids_mutex_;
  auto pids = spawned_children_pids_;
  return spawn_child_request(
      std::move(child), CollectionFailureLog{log_target, std::move(command)},
      [mutex, pids](pid_t pid) {
        std::lock_guard lock(*mutex);
        pids->insert(pid);
      },
      [mutex, pids](pid_t pid) {
        std::lock_guard lock(*mutex);
        pids->erase(pid);
      });
}

void LocalCommandExecutor::cancel_active_commands() {
  std::lock_guard lock(*pids_mutex_);
  spawned_children_pids_->clear();
}

}  // namespace kivo::terminal::model::session
