#include "terminal/model/session/command_executor/remote_command_executor.h"

#include "terminal/model/session/command_executor/env_assignment.h"
#include "text/debug_quote.h"
#include "util/debug_form.h"
#include "terminal/shell/quote.h"
#include "text/utf8.h"

namespace kivo::terminal::model::session {

std::string RemoteCommandExecutor::debug_text() const {
  namespace form = util::debug_form;
  return form::Record("RemoteCommandExecutor")
      .field("control_socket_path", text::debug_quoted(socket_.string()))
      .field("wsl_distro", form::optional(wsl_distro_, [](const std::string& d) { return text::debug_quoted(d); }))
      .finish();
}

std::string RemoteCommandExecutor::script(ShellType shell, const std::string& command,
                                          const std::optional<std::string>& directory,
                                          const std::optional<EnvironmentVariables>& environment) {
  std::string out;
  if (environment) out += env_assignment::format_all(shell, *environment) + ";";
  if (directory) out += "cd " + quote_for_shell(shell, *directory) + " && ";
  out += command;
  return out;
}

std::expected<ChildProcess, CommandError> RemoteCommandExecutor::child_for(const std::string& script) const {
  const std::string socket = socket_.string();
  if (!text::is_valid_utf8(socket)) return std::unexpected(CommandError{"socket path must exist"});
  ChildProcess child;
  if (wsl_distro_) {
    child.argv = {"wsl", "-d", *wsl_distro_, "-e", "ssh"};
  } else {
    child.argv = {"ssh"};
  }
  for (const char* argument : {"-q", "-o", "PasswordAuthentication=no", "-o", "ForwardX11=no", "-o"}) {
    child.argv.emplace_back(argument);
  }
  child.argv.push_back("ControlPath=" + socket);
  child.argv.emplace_back("placeholder@placeholder");
  child.argv.push_back(script);
  return child;
}

CommandRequest RemoteCommandExecutor::execute_command(std::string command, const Shell& shell,
                                                      std::optional<std::string> current_directory,
                                                      std::optional<EnvironmentVariables> environment_variables) {
  auto child = child_for(script(shell.shell_type, command, current_directory, environment_variables));
  if (!child) return ready_request(std::unexpected(child.error()));
  return spawn_child_request(std::move(*child));
}

}  // namespace kivo::terminal::model::session
