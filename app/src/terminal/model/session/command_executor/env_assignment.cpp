/*
 * Builds shell assignments and filters PATH values as plain text; nothing here touches the real
 * environment.
 */
#include "terminal/model/session/command_executor/env_assignment.h"

#include <algorithm>

#include "path/shell_escape.h"
#include "terminal/shell/quote.h"

namespace kivo::terminal::model::session::env_assignment {

std::string format_one(ShellType shell, std::string_view name, std::string_view value) {
  // The name is escaped in one of two styles, while the value is quoted for the exact shell.
  const auto style = shell == ShellType::PowerShell ? path::ShellEscapeStyle::PowerShell : path::ShellEscapeStyle::Posix;
  const std::string quoted_name = path::shell_escape(style, name);
  const std::string quoted_value = quote_for_shell(shell, value);
  switch (shell) {
    case ShellType::Fish: return "set -x " + quoted_name + " " + quoted_value + ";";
    case ShellType::PowerShell: return "$" + quoted_name + " = " + quoted_value;
    case ShellType::Zsh:
    case ShellType::Bash: break;
  }
  return quoted_name + "=" + quoted_value;
}

std::string format_all(ShellType shell, const EnvironmentVariables& environment) {
  std::string out;
  for (const auto& [name, value] : environment) {
    if (!out.empty()) out += ' ';
    out += format_one(shell, name, value);
  }
  return out;
}

std::string drop_path_entries(std::string_view path_value, std::string_view prefix) {
  std::string out;
  bool first = true;
  for (std::size_t start = 0;;) {
    // Without a further colon find gives npos, which min turns into the end of the text.
    const std::size_t end = std::min(path_value.find(':', start), path_value.size());
    const std::string_view entry = path_value.substr(start, end - start);
    if (!entry.starts_with(prefix)) {
      // A flag rather than a test for empty output, so that a leading empty entry keeps its colon.
      // With the prefix "/c/", "/c/bin:/usr/bin" becomes "/usr/bin", while ":/usr/bin" stays as it
      // is.
      if (!first) out += ':';
      out += entry;
      first = false;
    }
    if (end == path_value.size()) break;
    start = end + 1;
  }
  return out;
}

}  // namespace kivo::terminal::model::session::env_assignment
