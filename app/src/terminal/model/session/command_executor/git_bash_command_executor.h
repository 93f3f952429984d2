// Runs commands in a Git Bash child, or in the native Windows shell for PowerShell-typed
// requests. Paths that Git Bash writes (/c/Users, /usr/bin) are turned into host paths of the
// Git installation behind `git_bash_path` before the native side sees them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "terminal/model/session/command_executor/child_process.h"

namespace kivo::terminal::model::session {

// A path as Git Bash writes it, as a host path relative to the installation of `git_bash_path`.
std::expected<std::string, CommandError> convert_for_shell(std::string_view path, const std::filesystem::path& git_bash_path);

class GitBashCommandExecutor final : public CommandExecutor {
 public:
  GitBashCommandExecutor(std::optional<std::filesystem::path> windows_native_shell_path, std::filesystem::path git_bash_path)
      : windows_native_shell_path_(std::move(windows_native_shell_path)), git_bash_path_(std::move(git_bash_path)) {}

  std::string debug_text() const override;
  CommandRequest execute_command(std::string command, const Shell& shell, std::optional<std::string> current_directory,
                                 std::optional<EnvironmentVariables> environment_variables) override;
  void cancel_active_commands() override {}
  bool supports_parallel_execution() const override { return true; }

  // The child that runs `command` for a shell of type `shell`, or why none can.
  std::expected<ChildProcess, CommandError> child_for(std::string command, ShellType shell,
                                                      std::optional<std::string> current_directory,
                                                      std::optional<EnvironmentVariables> environment_variables) const;

 private:
  std::optional<std::filesystem::path> windows_native_shell_path_;
  std::filesystem::path git_bash_path_;
};

}  // namespace kivo::terminal::model::session
