#include "terminal/model/session/command_executor/local_command_executor_debug.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "text/debug_quote.h"
#include "util/debug_form.h"

namespace kivo::terminal::model::session {

std::string_view debug_name(ShellType type) {
  switch (type) {
    case ShellType::Zsh: return "Zsh";
    case ShellType::Bash: return "Bash";
    case ShellType::Fish: return "Fish";
    case ShellType::PowerShell: return "PowerShell";
  }
  return "Bash";
}

std::string local_command_executor_debug_text(const std::optional<std::filesystem::path>& local_shell_path,
                                              ShellType shell_type, std::mutex& pids_mutex,
                                              const std::set<pid_t>& pids) {
  namespace form = util::debug_form;
  std::string children;
  {
    std::lock_guard lock(pids_mutex);
    children = fmt::format("{{{}}}", fmt::join(pids, ", "));
  }
  return form::Record("LocalCommandExecutor")
      .field("local_shell_path",
             form::optional(local_shell_path, [](const auto& path) { return text::debug_quoted(path.string()); }))
      .field("shell_type", debug_name(shell_type))
      .field("spawned_children_pids", form::Record("Mutex").field("data", children).finish())
      .finish();
}

}  // namespace kivo::terminal::model::session
