// The decisions read from the option names a shell reported when it bootstrapped.
#include <algorithm>

#include "terminal/model/session/session_info.h"
#include "text/blank.h"

namespace kivo::terminal::model::session {

namespace {

bool has_option(const Shell& shell, std::string_view name) {
  return shell.options && shell.options->contains(std::string(name));
}

}  // namespace

bool Session::is_autocd_enabled() const {
  const Shell& shell = info().shell;
  switch (shell.shell_type) {
    case ShellType::Zsh:
    case ShellType::Bash: return has_option(shell, "autocd");
    case ShellType::Fish: return true;
    case ShellType::PowerShell: return false;
  }
  return false;
}

bool Session::should_record_in_history(std::string_view command) const {
  if (kivo::text::is_blank(command)) return false;
  const Shell& shell = info().shell;
  if (!shell.options || command.front() != ' ') return true;
  switch (shell.shell_type) {
    case ShellType::Bash: {
      const auto entry = std::find_if(shell.options->begin(), shell.options->end(), [](const std::string& option) {
        return option.size() >= 12 && option.starts_with("!histcontrol");
      });
      if (entry == shell.options->end()) return true;
      return entry->find("ignorespace") == std::string::npos && entry->find("ignoreboth") == std::string::npos;
    }
    case ShellType::Zsh: return !has_option(shell, "histignorespace");
    case ShellType::Fish:
    case ShellType::PowerShell: return true;
  }
  return true;
}

}  // namespace kivo::terminal::model::session
