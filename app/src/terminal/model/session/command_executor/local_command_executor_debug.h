// Diagnostic forms of a session's shell type and local command executor, as logs print them.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "terminal/shell/shell_type.h"

namespace kivo::terminal::model::session {

// "Zsh", "Bash", "Fish", "PowerShell".
std::string_view debug_name(ShellType type);

// "LocalCommandExecutor { local_shell_path: Some(\"/bin/bash\"), shell_type: Bash,
// spawned_children_pids: Mutex { data: {12, 14} } }". Takes `pids_mutex` while it reads `pids`.
std::string local_command_executor_debug_text(const std::optional<std::filesystem::path>& local_shell_path,
                                              ShellType shell_type, std::mutex& pids_mutex,
                                              const std::set<pid_t>& pids);

}  // namespace kivo::terminal::model::session
