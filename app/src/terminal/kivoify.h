// Texts that integrate a subshell: the command typed into it, and the auto-kivoify line a user
// may add to a startup file so future subshells announce themselves.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/shell/shell_type.h"

namespace kivo::terminal::kivoify {

// The command typed into a subshell: for zsh, bash and fish the rendered subshell init script
// inside a guarded eval (skipped when the shell is already integrated); for an unknown shell the
// shell-detection one-liner reporting InitSubshell. PowerShell subshells are never offered.
std::string subshell_command(std::optional<ShellType> shell, bool honor_ps1,
                             std::span<const std::string> environment_assignments);

// The shell-detection one-liner with its hook name ("InitSubshell" or "InitSsh").
std::string detection_one_liner(std::string_view hook_name);

enum class RcPathKind { Tilde, Home };
std::vector<std::string> rc_file_paths(ShellType shell, RcPathKind kind);

// The command that appends the auto-kivoify line to `rc_file` (from the built-in template, its
// three "%" filled with the shell name, the optional tmux member and the file).
std::string auto_kivoify_command(ShellType shell, bool report_no_tmux, std::string_view rc_file);

}  // namespace kivo::terminal::kivoify
