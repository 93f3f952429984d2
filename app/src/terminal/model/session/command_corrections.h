// Corrections of a finished command: the records the corrections engine reads, built from the
// finished block and its session, and the background task that asks the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "terminal/model/session/session_info.h"

namespace kivo::terminal::model::session {

struct CorrectionCommand {
  std::string script;  // trimmed command text
  std::vector<std::string> words;
  std::string output;  // trimmed
  std::string lower_output;
  std::int32_t exit_code = 0;
  std::optional<std::string> working_directory;
};

// The engine's numbering of shells.
enum class CorrectionShell : std::uint8_t { Bash = 0, Zsh = 1, Fish = 2, PowerShell = 3 };

struct CorrectionContext {
  std::vector<std::tuple<std::string, std::string, std::int32_t>> history;  // command, directory, exit code
  bool remote = false;
  std::optional<std::pair<CorrectionShell, std::string>> shell;  // with the shell's version text
  std::unordered_map<std::string, std::string> aliases;
  std::unordered_set<std::string> executable_names;
  std::unordered_set<std::string> function_names;
  std::unordered_set<std::string> builtins;
  bool windows = false;
  std::optional<std::vector<std::string>> git_branches;
};

using CorrectionRules = std::vector<std::string>;

// The corrections engine, as this task calls it.
class CorrectionsEngine {
 public:
  virtual ~CorrectionsEngine() = default;
  virtual std::vector<std::string> corrections(const CorrectionCommand& command, const CorrectionContext& context) = 0;
  virtual std::vector<std::string> corrections_with_rules(const CorrectionCommand& command,
                                                          const CorrectionContext& context,
                                                          const CorrectionRules& rules) = 0;
  virtual CorrectionRules default_rules() = 0;
};

struct FinishedBlock {
  std::string command;
  std::string output;
  std::int32_t exit_code = 0;
  std::optional<std::string> working_directory;
};

struct EarlierCommand {
  std::string command;
  std::optional<std::string> working_directory;
  std::optional<std::int32_t> exit_code;
};

CorrectionCommand correction_command(const FinishedBlock& block);

// Git's branch listing as the engine reads it: one trimmed entry per "\n"-separated piece.
std::vector<std::string> git_branches_from_output(std::string_view output);

// Builds both records (running "git branch" through the session's executor when the block has a
// working directory) and asks the engine; nothing is asked for a command that only starts a
// shell. Blocks: run it on a background thread.
std::vector<std::string> command_corrections(const FinishedBlock& block, const std::vector<EarlierCommand>& history,
                                             const std::shared_ptr<const Session>& session,
                                             CorrectionsEngine& engine);

}  // namespace kivo::terminal::model::session
