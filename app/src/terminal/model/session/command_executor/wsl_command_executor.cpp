#include "terminal/model/session/command_executor/wsl_command_executor.h"

#include "terminal/model/session/command_executor/env_assignment.h"
#include "terminal/model/session/command_executor/local_command_executor.h"
#include "terminal/model/session/command_executor/local_command_executor_debug.h"
#include "text/debug_quote.h"
#include "util/debug_form.h"

namespace kivo::terminal::model::session {

namespace {
constexpr std::string_view log_target = "kivo::terminal::model::session::command_executor::wsl_command_executor";
}

std::string WslCommandExecutor::debug_text() const {
  return util::debug_form::Record("WslCommandExecutor")
      .field("distro_name", text::debug_quoted(distro_name_))
      .field("shell_type", debug_name(shell_type_))
      .finish();
}

ChildProcess WslCommandExecutor::child_for(std::string command, std::optional<std::string> current_directory,
                                           std::optional<EnvironmentVariables> environment_variables) const {
  ChildProcess child;
  child.argv = {"wsl", "--distribution", distro_name_};
  if (current_directory) {
    child.argv.emplace_back("--cd");
    child.argv.push_back(std::move(*current_directory));
  }
  std::string text = command;
  if (environment_variables) {
    if (auto path = environment_variables->extract("PATH")) {
      std::string value = std::move(path.mapped());
      if (shell_type_ == ShellType::Bash && command.find("compgen") != std::string::npos) {
        value = env_assignment::drop_path_entries(value, "/mnt");
      }
      text = env_assignment::format_one(shell_type_, "PATH", value) + "; " + command;
    }
    std::string names;
    for (const auto& [name, value] : *environment_variables) names += (names.empty() ? "" : ":") + name;
    child.environment = std::move(*environment_variables);
    child.environment["WSLENV"] = std::move(names);
  }
  for (std::string_view argument : {std::string_view("--exec"), default_program(shell_type_),
                                    no_startup_files_flag(shell_type_), std::string_view("-c")}) {
    child.argv.emplace_back(argument);
  }
  child.argv.push_back(std::move(text));
  return child;
}

CommandRequest WslCommandExecutor::execute_command(std::string command, const Shell&,
                                                   std::optional<std::string> current_directory,
                                                   std::optional<EnvironmentVariables> environment_variables) {
  auto child = child_for(command, std::move(current_directory), std::move(environment_variables));
  return spawn_child_request(std::move(child), CollectionFailureLog{log_target, std::move(command)});
}

}  // namespace kivo::terminal::model::session
