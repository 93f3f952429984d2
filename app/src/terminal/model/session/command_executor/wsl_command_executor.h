// Runs commands in a shell inside a WSL distribution through "wsl --exec". Variables other than
// PATH cross into the distribution through WSLENV; PATH is assigned inside the command itself,
// since WSL would translate it.
#pragma once

#include <optional>
#include <string>

#include "terminal/model/session/command_executor/child_process.h"

namespace kivo::terminal::model::session {

class WslCommandExecutor final : public CommandExecutor {
 public:
  WslCommandExecutor(std::string distro_name, ShellType shell_type)
      : distro_name_(std::move(distro_name)), shell_type_(shell_type) {}

  std::string debug_text() const override;
  CommandRequest execute_command(std::string command, const Shell& shell, std::optional<std::string> current_directory,
                                 std::optional<EnvironmentVariables> environment_variables) override;
  void cancel_active_commands() override {}
  bool supports_parallel_execution() const override { return true; }

  ChildProcess child_for(std::string command, std::optional<std::string> current_directory,
                         std::optional<EnvironmentVariables> environment_variables) const;

 private:
  std::string distro_name_;
  ShellType shell_type_;
};

}  // namespace kivo::terminal::model::session
