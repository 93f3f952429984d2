// Making a text or a path safe to paste into the session shell's command line.
//
// POSIX shells (bash, zsh, fish, Git Bash, WSL) escape with a backslash, PowerShell with a
// backtick; each style has its own set of special characters, newline and tab included.
// Pure text work, any thread.
#pragma once

#include <string>
#include <string_view>

namespace kivo::path {

enum class ShellEscapeStyle { Posix, PowerShell };

// The escape character before every special character of the style; an empty text gives "''".
std::string shell_escape(ShellEscapeStyle style, std::string_view text);

// As `shell_escape`, but a leading "~" or "$HOME" before a separator stays usable by the shell
// ("~/my dir" gives "~/my\ dir"); "~" and "$HOME" alone are returned as they are.
std::string escape_path_for_shell(ShellEscapeStyle style, std::string_view path);

// Only ASCII letters and digits, "-", ".", "_" and "/" (the empty text included).
bool is_plain_path(std::string_view text);

}  // namespace kivo::path
