// Runs auxiliary commands in a fresh instance of the session's local shell.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include "terminal/model/session/command_executor/command_executor.h"

namespace kivo::terminal::model::session {

// Per-shell program name and flags of a child shell.
std::string_view default_program(ShellType shell);
std::string_view no_startup_files_flag(ShellType shell);
std::string_view login_flag(ShellType shell);

class LocalCommandExecutor final : public CommandExecutor {
 public:
  LocalCommandExecutor(std::optional<std::filesystem::path> local_shell_path, ShellType shell_type);

  std::string debug_text() const override;
  CommandRequest execute_command(std::string command, const Shell& shell, std::optional<std::string> current_directory,
                                 std::optional<EnvironmentVariables> environment_variables) override;
  // Forgets the recorded children; running ones are not touched.
  void cancel_active_commands() override;
  bool supports_parallel_execution() const override { return true; }

  CommandRequest execute_with_first_argument(std::string command, std::string_view first_argument,
                                             std::optional<std::string> current_directory,
                                             std::optional<EnvironmentVariables> environment_variables);

 private:
  std::optional<std::filesystem::path> local_shell_path_;
  ShellType shell_type_;
  std::shared_ptr<std::mutex> pids_mutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<std::set<pid_t>> spawned_children_pids_ = std::make_shared<std::set<pid_t>>();
};

}  // namespace kivo::terminal::model::session
