#include "terminal/local_shell/local_shell.h"

#include "log.h"
#include "terminal/model/session/command_executor/local_command_executor.h"

namespace kivo::terminal::local_shell {

std::expected<std::string, std::string> run_login_shell_command(std::optional<std::filesystem::path> shell_path,
                                                                ShellType shell, std::string command,
                                                                std::optional<std::string> path_value) {
  model::session::LocalCommandExecutor executor(std::move(shell_path), shell);
  std::optional<model::session::EnvironmentVariables> env;
  if (path_value) env = model::session::EnvironmentVariables{{"PATH", *path_value}};
  auto result =
      executor.execute_with_first_argument(std::move(command), model::session::login_flag(shell), std::nullopt, env).wait();
  if (!result) return std::unexpected(std::string("Error while parsing result"));
  if (result->status == model::session::CommandExitStatus::Failure) return std::unexpected(result->output);
  return result->output;
}

std::string_view path_command(ShellType shell) {
  switch (shell) {
    case ShellType::Fish: return "env | grep PATH";
    case ShellType::PowerShell: return "echo $Env:PATH";
    case ShellType::Zsh:
    case ShellType::Bash: break;
  }
  return "echo $PATH";
}

LocalShellState::LocalShellState(std::optional<LocalShell> shell, const Background& run_in_background)
    : shell_(std::move(shell)) {
  if (!shell_ || !run_in_background) return;
  run_in_background(
      [shell = *shell_] {
        return run_login_shell_command(shell.path, shell.shell_type, std::string(path_command(shell.shell_type)),
                                       std::nullopt);
      },
      [this](std::expected<std::string, std::string> result) { on_path_result(std::move(result)); });
}

void LocalShellState::on_path_result(std::expected<std::string, std::string> result) {
  if (!shell_) {
    log::get("kivo::terminal::local_shell")->warn("Tried to execute a command on LocalShell that wasn't loaded");
    return;
  }
  // A failed run clears an older answer rather than keeping stale text.
  path_output_ = result ? std::optional<std::string>(std::move(*result)) : std::nullopt;
}

}  // namespace kivo::terminal::local_shell
