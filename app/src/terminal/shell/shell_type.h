// The kinds of shell a session can run, and how a program name maps to one.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kivo::terminal {

enum class ShellType : std::uint8_t { Zsh = 0, Bash = 1, Fish = 2, PowerShell = 3 };

// "zsh", "bash", "fish", "pwsh": the name sent to telemetry, the database and logs.
std::string_view short_name(ShellType type);

// Recognises a program's file name ("bash", "-zsh", "/usr/bin/fish", "pwsh.exe"); nullopt for
// anything that is not one of the four shells.
std::optional<ShellType> shell_type_from_program_name(std::string_view name);

// The shell type a short name stands for ("zsh", "bash", "fish", "pwsh").
std::optional<ShellType> shell_type_from_short_name(std::string_view name);

}  // namespace kivo::terminal
