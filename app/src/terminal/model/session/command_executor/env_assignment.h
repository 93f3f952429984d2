// Environment assignments written into a shell command line, in each shell's own syntax:
//   zsh, bash: N=V    fish: set -x N V;    PowerShell: $N = V
// The name and the value are both quoted, so neither can end the assignment early.
#pragma once

#include <string>
#include <string_view>

#include "terminal/model/session/command_executor/command_executor.h"

namespace kivo::terminal::model::session::env_assignment {

std::string format_one(ShellType shell, std::string_view name, std::string_view value);
// Every variable of `environment`, joined with one space, in the map's order.
std::string format_all(ShellType shell, const EnvironmentVariables& environment);

// A colon-separated PATH value without the entries that begin with `prefix` (the host's drives
// as Git Bash or WSL mount them, which make completion listings slow).
std::string drop_path_entries(std::string_view path_value, std::string_view prefix);

}  // namespace kivo::terminal::model::session::env_assignment
