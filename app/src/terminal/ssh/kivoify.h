// The scripts typed into a remote shell to kivoify an SSH session through tmux: the begin
// one-liner that reports the remote shell, and the session script that starts tmux in control
// mode or reports why it cannot. The terminal turns each into one line before typing it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "terminal/shell/shell_type.h"

namespace kivo::terminal::ssh_kivoify {

// The shell-detection one-liner reporting InitSsh.
std::string begin_script();

// The session script for the remote system ("Darwin" picks the macOS variant) and shell;
// nothing for PowerShell.
std::optional<std::string> session_script(std::string_view uname, ShellType shell);

}  // namespace kivo::terminal::ssh_kivoify
