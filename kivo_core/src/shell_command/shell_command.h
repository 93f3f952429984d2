// Command expressions written as shell text, with the error stream of silenced parts sent to
// the shell family's null device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kivo_core::shell_command {

enum class ShellFamily : std::uint8_t { Posix = 0, PowerShell = 1, Cmd = 2 };

// "2>/dev/null", "2> $null" or "2> NUL".
std::string_view null_redirection(ShellFamily family);

struct ShellCommand {
  enum class Kind : std::uint8_t { Text = 0, SilencedText = 1, And = 2, Pipe = 3, Sequence = 4 };

  Kind kind;
  std::string text;  // Text and SilencedText
  std::shared_ptr<const ShellCommand> left;
  std::shared_ptr<const ShellCommand> right;

  static ShellCommand plain(std::string text);
  static ShellCommand silenced(std::string text);
  static ShellCommand both(ShellCommand left, ShellCommand right);      // left && right
  static ShellCommand pipe(ShellCommand left, ShellCommand right);      // left's errors silenced
  static ShellCommand sequence(ShellCommand left, ShellCommand right);  // left right

  // Children first: a pipe of A into B for PowerShell is "A 2> $null | B".
  std::string render(ShellFamily family) const;
};

}  // namespace kivo_core::shell_command
