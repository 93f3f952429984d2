// The environment a shell starts with: the program's own environment plus the variables through
// which the shell integration talks to the terminal.
//
// Besides the integration variables this sets TERM=xterm-256color and COLORTERM=truecolor, and
// makes sure the character-type locale is UTF-8 (the terminal decodes UTF-8 only): when the
// effective LC_CTYPE (LC_ALL, else LC_CTYPE, else LANG) does not name UTF-8, LC_CTYPE (or LC_ALL,
// when that is what wins) becomes "C.UTF-8", which every glibc system has.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "terminal/local_tty/spawn_options.h"

namespace kivo::terminal::local_tty {

using EnvironmentMap = std::map<std::string, std::string>;

// Entries of the current process environment.
EnvironmentMap process_environment();

// The child's environment built from `base` (normally `process_environment()`).
EnvironmentMap build_child_environment(const PtySpawnOptions& options, EnvironmentMap base);

// "NAME=value" entries in name order, for execve. Names containing "=" or NUL are left out with
// a warning.
std::vector<std::string> environment_block(const EnvironmentMap& environment);

// "~/.ssh", or under the Integration channel "$ORIGINAL_HOME/.ssh" when that is set.
std::string ssh_socket_dir();

}  // namespace kivo::terminal::local_tty
