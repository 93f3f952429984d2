// Runs one chip command as a child of the session's shell flavour, never typed into the session:
// in the prompt's working directory, with the session's environment, no start-up files, standard
// input from /dev/null, a time limit and a cap on the output it keeps.
//
// Blocks the calling (background) thread until the child ended, was stopped or was given up;
// any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "context_chips/chip_kind.h"

namespace kivo::context_chips {

struct ChipCommand {
  std::string text;
  ShellType shell = ShellType::Bash;
  // The shell program; the flavour's usual name (found on PATH) when absent.
  std::optional<std::string> shell_program;
  std::optional<std::string> working_directory;
  // Added to the inherited environment; PATH here is the session's.
  std::map<std::string, std::string> environment;
  std::chrono::milliseconds time_limit{5000};
  std::size_t output_cap = 256 * 1024;
  // Set from another thread to stop the child at once.
  std::shared_ptr<std::atomic<bool>> cancelled;
};

struct ChipCommandOutcome {
  enum class Status : std::uint8_t { Succeeded, Failed, TimedOut, TooMuchOutput, Cancelled, NotStarted };
  Status status = Status::NotStarted;
  std::string output;  // standard output, at most the cap
  std::string message;  // why it did not run, for the log
};

ChipCommandOutcome run_chip_command(const ChipCommand& command);

// The argument list the shell is started with for `text`.
std::vector<std::string> chip_command_argv(ShellType shell, const std::string& program, const std::string& text);

// The chip's value from a finished command: none for a failure, output that is not UTF-8, or
// output that is blank; otherwise the output without trailing white space.
std::optional<std::string> chip_value_from(const ChipCommandOutcome& outcome);
// On-click values: the output's lines, none for a failure or output that is not UTF-8.
std::optional<std::vector<std::string>> chip_lines_from(const ChipCommandOutcome& outcome);

}  // namespace kivo::context_chips
