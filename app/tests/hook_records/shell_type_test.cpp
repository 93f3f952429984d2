/*
 * Checks which program names and paths are recognised as a shell, and that near misses give no
 * type.
 */
#include <gtest/gtest.h>

#include "terminal/shell/shell_type.h"

namespace {

using kivo::terminal::ShellType;
using kivo::terminal::shell_type_from_program_name;

TEST(ShellTypeName, LoginNamesAndPathsOnly) {
  // A leading dash counts only at the very start, so "-bash" matches and "/bin/-bash" does not,
  // and pwsh accepts none. The `.exe` ending is accepted for bash, pwsh and powershell, but not
  // for zsh or fish. Case matters.
  const std::pair<const char*, std::optional<ShellType>> cases[] = {
      {"-bash", ShellType::Bash},
      {"x-bash", std::nullopt},
      {"/bin/-bash", std::nullopt},
      {"C:\\Program Files\\Git\\bin\\bash.exe", ShellType::Bash},
      {"Bash", std::nullopt},
      {"zsh", ShellType::Zsh},
      {"-zsh", ShellType::Zsh},
      {"x-zsh", std::nullopt},
      {"a/zsh", ShellType::Zsh},
      {"zsh.exe", std::nullopt},
      {"-fish", ShellType::Fish},
      {"my-fish", std::nullopt},
      {"/usr/local/bin/fish", ShellType::Fish},
      {"fish.exe", std::nullopt},
      {"-pwsh", std::nullopt},
      {"x-pwsh", std::nullopt},
      {"/opt/microsoft/pwsh", ShellType::PowerShell},
      {"pwsh.exe", ShellType::PowerShell},
      {"powershell", ShellType::PowerShell},
      {"mypowershell", std::nullopt},
      {"/usr/bin/powershell", ShellType::PowerShell},
      {"powershell.exe", ShellType::PowerShell},
      {"", std::nullopt},
  };
  for (auto [name, type] : cases) EXPECT_EQ(shell_type_from_program_name(name), type) << name;
}

}  // namespace
