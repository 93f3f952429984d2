/*
 * Converts between ShellType and text: one fixed short name per shell going out, and two lookups
 * coming back. The program-name lookup tries exact names before path endings, while the short-name
 * lookup compares against short_name itself, so the two directions stay in step. Matching is
 * case-sensitive throughout.
 */
#include "terminal/shell/shell_type.h"

#include <array>
#include <utility>

namespace kivo::terminal {

std::string_view short_name(ShellType type) {
  switch (type) {
    case ShellType::Zsh: return "zsh";
    case ShellType::Bash: return "bash";
    case ShellType::Fish: return "fish";
    case ShellType::PowerShell: return "pwsh";
  }
  // Reached only by a value outside the four enumerators, such as one cast from a stored integer.
  return "bash";
}

std::optional<ShellType> shell_type_from_program_name(std::string_view name) {
  // Login shells are named "-bash"; only the bare name counts, never a longer word ending so.
  static constexpr std::array<std::pair<std::string_view, ShellType>, 8> exact{{
      {"bash", ShellType::Bash},
      {"-bash", ShellType::Bash},
      {"zsh", ShellType::Zsh},
      {"-zsh", ShellType::Zsh},
      {"fish", ShellType::Fish},
      {"-fish", ShellType::Fish},
      {"pwsh", ShellType::PowerShell},
      {"powershell", ShellType::PowerShell},
  }};
  for (auto [text, type] : exact) {
    if (name == text) return type;
  }
  // The slash keeps whole file names apart: "/usr/bin/bash" matches, "rbash" does not. The ".exe"
  // endings carry no separator, so "C:\bin\pwsh.exe" matches too.
  static constexpr std::array<std::pair<std::string_view, ShellType>, 8> endings{{
      {"/bash", ShellType::Bash},
      {"bash.exe", ShellType::Bash},
      {"/zsh", ShellType::Zsh},
      {"/fish", ShellType::Fish},
      {"/pwsh", ShellType::PowerShell},
      {"pwsh.exe", ShellType::PowerShell},
      {"/powershell", ShellType::PowerShell},
      {"powershell.exe", ShellType::PowerShell},
  }};
  for (auto [text, type] : endings) {
    if (name.ends_with(text)) return type;
  }
  return std::nullopt;
}

std::optional<ShellType> shell_type_from_short_name(std::string_view name) {
  for (auto type : {ShellType::Zsh, ShellType::Bash, ShellType::Fish, ShellType::PowerShell}) {
    if (short_name(type) == name) return type;
  }
  return std::nullopt;
}

}  // namespace kivo::terminal
