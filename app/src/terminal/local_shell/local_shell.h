// The user's login shell outside any terminal session: running one command in it, and the
// state model that learns the shell's PATH once at start-up.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "terminal/model/session/command_executor/command_executor.h"

namespace kivo::terminal::local_shell {

// Runs `command` in a login instance of the shell; its standard output, or an error carrying
// the shell's standard error ("Error while parsing result" when it could not run at all).
std::expected<std::string, std::string> run_login_shell_command(std::optional<std::filesystem::path> shell_path,
                                                                ShellType shell, std::string command,
                                                                std::optional<std::string> path_value);

// The command that prints PATH in each shell.
std::string_view path_command(ShellType shell);

struct LocalShell {
  std::optional<std::filesystem::path> path;
  ShellType shell_type;
};

// UI thread only; the PATH query runs on a background thread through `run_in_background`,
// which must call its callback back on the UI thread.
class LocalShellState {
 public:
  using Background = std::function<void(std::function<std::expected<std::string, std::string>()> work,
                                        std::function<void(std::expected<std::string, std::string>)> done)>;
  LocalShellState(std::optional<LocalShell> shell, const Background& run_in_background);

  const std::optional<std::string>& path_output() const { return path_output_; }
  // The completion step of the PATH query.
  void on_path_result(std::expected<std::string, std::string> result);

 private:
  std::optional<LocalShell> shell_;
  std::optional<std::string> path_output_;
};

}  // namespace kivo::terminal::local_shell
