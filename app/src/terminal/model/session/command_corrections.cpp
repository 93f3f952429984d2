/*
 * Turns a finished block into a corrections query. The block's command and output are trimmed and
 * copied into one record, while history and session facts fill a second. When the block has a
 * working directory, git is run through the session's executor and waited for, so the calling
 * thread blocks there. A feature flag then decides whether the engine uses its own rule selection
 * or the default rules cached for the process.
 */
#include "terminal/model/session/command_corrections.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "features/feature_flag.h"
#include "log.h"
#include "terminal/model/session/command_executor/command_executor.h"
#include "terminal/shell/command_line.h"
#include "terminal/shell/command_words.h"
#include "text/utf8.h"

namespace kivo::terminal::model::session {

namespace {

constexpr std::string_view log_target = "kivo::terminal::model::session";

std::string trimmed(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t\n\r\f\v");
  // Text of nothing but whitespace has no first character to keep, so the result is empty.
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t\n\r\f\v");
  return std::string(text.substr(begin, end - begin + 1));
}

CorrectionShell engine_shell(ShellType type) {
  switch (type) {
    case ShellType::Bash: return CorrectionShell::Bash;
    case ShellType::Zsh: return CorrectionShell::Zsh;
    case ShellType::Fish: return CorrectionShell::Fish;
    case ShellType::PowerShell: return CorrectionShell::PowerShell;
  }
  // Reached only by a value that none of the cases names; such a shell is treated as Bash.
  return CorrectionShell::Bash;
}

// Returns nullopt when the listing can't be had, which leaves the context without branches but
// does not stop the corrections.
std::optional<std::vector<std::string>> git_branches(const Session& session, const std::string& directory) {
  const auto& info = session.info();
  std::optional<EnvironmentVariables> env;
  // Git is looked up with the session's own PATH when that is known; otherwise no variables are
  // passed.
  if (info.path) env = EnvironmentVariables{{"PATH", *info.path}};
  // --no-optional-locks keeps this background call from taking locks that could get in the way of
  // a git command the user runs meanwhile, and --no-color keeps escape codes out of the names.
  auto result = session.command_executor()
                    ->execute_command("git --no-optional-locks branch --no-color", info.shell, directory, env)
                    .wait();
  // A missing result means the executor failed; a Failure status means git itself exited with an
  // error, as it does outside a repository.
  if (!result || result->status == CommandExitStatus::Failure) {
    log::get(log_target)->warn("failed to get git_branches_for_command_corrections");
    return std::nullopt;
  }
  if (!kivo::text::is_valid_utf8(result->output)) {
    log::get(log_target)->warn("the output for git_branches_for_command_corrections was unparseable");
    return std::nullopt;
  }
  return git_branches_from_output(result->output);
}

const CorrectionRules& default_rules_once(CorrectionsEngine& engine) {
  // The first call asks its engine and the result is kept for the life of the process, so later
  // calls never consult the engine they pass. call_once makes concurrent first calls wait for the
  // one that fills the rules.
  static std::once_flag once;
  static CorrectionRules rules;
  std::call_once(once, [&] { rules = engine.default_rules(); });
  return rules;
}

}  // namespace

CorrectionCommand correction_command(const FinishedBlock& block) {
  CorrectionCommand command;
  command.script = trimmed(block.command);
  // Text that can't be split into words, such as one with an unclosed quote, gives an empty list
  // while script still holds the whole text.
  command.words = shell::split_posix_words(command.script).value_or(std::vector<std::string>{});
  command.output = trimmed(block.output);
  command.lower_output = command.output;
  std::transform(command.lower_output.begin(), command.lower_output.end(), command.lower_output.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  command.exit_code = block.exit_code;
  command.working_directory = block.working_directory;
  return command;
}

std::vector<std::string> git_branches_from_output(std::string_view output) {
  std::vector<std::string> branches;
  std::size_t start = 0;
  for (;;) {
    const auto end = output.find('\n', start);
    // The piece after the last newline is kept too: "* main\n  dev\n" gives "* main", "dev" and an
    // empty entry, and the current branch keeps its star.
    branches.push_back(trimmed(output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return branches;
}

std::vector<std::string> command_corrections(const FinishedBlock& block, const std::vector<EarlierCommand>& history,
                                             const std::shared_ptr<const Session>& session,
                                             CorrectionsEngine& engine) {
  const CorrectionCommand command = correction_command(block);
  CorrectionContext context;
  for (const auto& earlier : history) {
    // The engine's history tuple has no optional parts, so an entry without a directory or an exit
    // code is left out.
    if (earlier.working_directory && earlier.exit_code) {
      context.history.emplace_back(earlier.command, *earlier.working_directory, *earlier.exit_code);
    }
  }
  // Without a session the context keeps its defaults: not remote, no shell, empty name sets and no
  // branches.
  if (session) {
    const auto& info = session->info();
    context.remote = session->is_remote();
    context.shell = std::pair{engine_shell(info.shell.shell_type), info.shell.version.value_or("")};
    context.aliases = info.aliases;
    context.executable_names = *session->external_commands();
    context.function_names = info.function_names;
    context.builtins = info.builtins;
    context.windows = info.host_info.os_category == "Windows";
    if (block.working_directory) context.git_branches = git_branches(*session, *block.working_directory);
  }
  if (shell_started_by(block.command)) return {};
  using kivo_core::features::FeatureFlag;
  // With the flag on the engine picks the rules; otherwise it is held to the cached default list.
  if (kivo_core::features::is_enabled(FeatureFlag::CommandCorrectionsHistoryRule)) return engine.corrections(command, context);
  return engine.corrections_with_rules(command, context, default_rules_once(engine));
}

}  // namespace kivo::terminal::model::session
