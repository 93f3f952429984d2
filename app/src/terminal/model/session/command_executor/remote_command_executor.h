// Runs commands on an SSH host through the session's connection-sharing socket, with the ssh
// client of the host or, for a session started from WSL, the one inside that distribution.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "terminal/model/session/command_executor/child_process.h"

namespace kivo::terminal::model::session {

class RemoteCommandExecutor final : public CommandExecutor {
 public:
  explicit RemoteCommandExecutor(std::filesystem::path control_socket_path,
                                 std::optional<std::string> wsl_distro = std::nullopt)
      : socket_(std::move(control_socket_path)), wsl_distro_(std::move(wsl_distro)) {}

  std::string debug_text() const override;
  CommandRequest execute_command(std::string command, const Shell& shell, std::optional<std::string> current_directory,
                                 std::optional<EnvironmentVariables> environment_variables) override;
  void cancel_active_commands() override {}
  bool supports_parallel_execution() const override { return false; }

  // The script run on the host: assignments, a cd, then the command; every value quoted.
  static std::string script(ShellType shell, const std::string& command, const std::optional<std::string>& directory,
                            const std::optional<EnvironmentVariables>& environment);
  // The ssh child that runs `script` on the host; the destination is a dummy, the socket carries
  // the real connection.
  std::expected<ChildProcess, CommandError> child_for(const std::string& script) const;

 private:
  std::filesystem::path socket_;
  std::optional<std::string> wsl_distro_;
};

}  // namespace kivo::terminal::model::session
