/*
 * Runs commands for a Git Bash session in a fresh process, either Git's bash or a native
 * PowerShell, depending on the shell type of the request. child_for builds the argument list and
 * environment, converting Unix-style paths where the host needs its own form. execute_command then
 * hands the child to spawn_child_request, or answers at once with the error if the child could not
 * be prepared.
 */
#include "terminal/model/session/command_executor/git_bash_command_executor.h"

#include "path/shell_path.h"
#include "terminal/model/session/command_executor/env_assignment.h"
#include "text/debug_quote.h"
#include "util/debug_form.h"

namespace kivo::terminal::model::session {

namespace {
constexpr std::string_view log_target = "kivo::terminal::model::session::command_executor::git_bash_command_executor";
}

std::expected<std::string, CommandError> convert_for_shell(std::string_view path,
                                                           const std::filesystem::path& git_bash_path) {
  // The Git root is derived from the bash executable's path, as Unix-style paths are resolved
  // relative to that installation.
  auto converted = kivo::path::msys_path_to_host({std::string(path), kivo::path::Flavour::Unix},
                                                 kivo::path::git_root(git_bash_path.string()));
  if (!converted) return std::unexpected(CommandError{std::string(kivo::path::display_text(converted.error()))});
  return std::move(*converted);
}

std::string GitBashCommandExecutor::debug_text() const {
  namespace form = util::debug_form;
  const auto quoted_path = [](const std::filesystem::path& p) { return text::debug_quoted(p.string()); };
  return form::Record("GitBashCommandExecutor")
      .field("windows_native_shell_path", form::optional(windows_native_shell_path_, quoted_path))
      .field("git_bash_path", quoted_path(git_bash_path_))
      .finish();
}

std::expected<ChildProcess, CommandError> GitBashCommandExecutor::child_for(
    std::string command, ShellType shell, std::optional<std::string> current_directory,
    std::optional<EnvironmentVariables> environment_variables) const {
  ChildProcess child;
  switch (shell) {
    case ShellType::Bash: {
      child.argv = {git_bash_path_.string(), "--norc"};
      if (environment_variables) {
        auto path = environment_variables->find("PATH");
        // Only completion listings get the shortened PATH; other commands keep the /c/ entries and
        // can still run programs found there.
        if (command.find("compgen") != std::string::npos && path != environment_variables->end()) {
          path->second = env_assignment::drop_path_entries(path->second, "/c/");
        }
        child.environment = std::move(*environment_variables);
      }
      // The directory is applied by the host when it starts the child, before bash runs, so it has
      // to be in the host's form. A failed conversion fails the whole request instead of running
      // the command elsewhere.
      if (current_directory) {
        auto converted = convert_for_shell(*current_directory, git_bash_path_);
        if (!converted) return std::unexpected(converted.error());
        child.current_directory = std::move(*converted);
      }
      break;
    }
    case ShellType::PowerShell: {
      if (!windows_native_shell_path_) return std::unexpected(CommandError{"Windows native shell path not found"});
      child.argv = {windows_native_shell_path_->string(), "-NoProfile"};
      if (environment_variables) {
        // Taken out of the map, not just read, so that the unconverted value is gone before the
        // merge below.
        if (auto path = environment_variables->extract("PATH")) {
          std::string windows_path;
          // The last piece ends at size(), which makes start size() + 1 and stops the loop. An
          // empty PATH therefore still makes one pass, with an empty piece.
          for (std::size_t start = 0; start <= path.mapped().size();) {
            const std::size_t end = std::min(path.mapped().find(':', start), path.mapped().size());
            // A piece that can't be converted is skipped and the rest are kept. Each kept piece is
            // followed by a semicolon, so two of them give "A;B;".
            if (auto piece = convert_for_shell(std::string_view(path.mapped()).substr(start, end - start), git_bash_path_)) {
              windows_path += *piece + ";";
            }
            start = end + 1;
          }
          child.environment["PATH"] = std::move(windows_path);
        }
        // merge adds only names the child does not have yet, so the converted PATH stays.
        child.environment.merge(*environment_variables);
      }
      break;
    }
    case ShellType::Zsh:
    case ShellType::Fish:
      return std::unexpected(CommandError{"Git bash executor tried to execute on a shell that isn't supported"});
  }
  // Added last, after the shell's own options: bash wants its long options before the
  // single-letter ones, and PowerShell takes what follows -c as the command.
  child.argv.emplace_back("-c");
  child.argv.push_back(std::move(command));
  return child;
}

CommandRequest GitBashCommandExecutor::execute_command(std::string command, const Shell& shell,
                                                       std::optional<std::string> current_directory,
                                                       std::optional<EnvironmentVariables> environment_variables) {
  // The command is copied here because its text is needed again below for the failure log.
  auto child = child_for(command, shell.shell_type, std::move(current_directory), std::move(environment_variables));
  if (!child) return ready_request(std::unexpected(child.error()));
  return spawn_child_request(std::move(*child), CollectionFailureLog{log_target, std::move(command)});
}

}  // namespace kivo::terminal::model::session
