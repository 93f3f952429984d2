// Which installed shell a new session starts when none is named: the startup-shell settings
// turned into one entry of the detected shells. A setting that names a shell that is not
// installed gives the system default; nothing fails.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "terminal/available_shells.h"
#include "terminal/local_tty/shell.h"

namespace kivo::terminal::local_tty {

// The NewSessionShellOverride setting, as the shell selector writes it.
namespace new_session_shell {
struct SystemDefault {};
struct Executable {
  std::filesystem::path path;
};
struct GitBash {
  std::filesystem::path path;
};
struct Wsl {
  std::string distribution;
};
struct Custom {
  std::filesystem::path path;
};
}  // namespace new_session_shell
using NewSessionShell = std::variant<new_session_shell::SystemDefault, new_session_shell::Executable,
                                     new_session_shell::GitBash, new_session_shell::Wsl, new_session_shell::Custom>;

// `new_session`: NewSessionShellOverride, absent when not set. `startup`: the older
// StartupShellOverride, "bash", "zsh", "fish", "pwsh" or a path; absent for the system default.
available_shells::AvailableShell resolve_startup_shell(const available_shells::AvailableShells& shells,
                                                       const std::optional<NewSessionShell>& new_session,
                                                       const std::optional<std::string>& startup);

// What the terminal manager starts for a shell choice.
ShellSelection selection_for(const available_shells::ShellChoice& choice);

}  // namespace kivo::terminal::local_tty
