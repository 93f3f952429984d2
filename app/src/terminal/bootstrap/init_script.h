// Turning the script assets into text for a shell.
//
// Init scripts (one per shell and situation) are flattened into one command line and, for the
// POSIX shells and fish, quoted for use inside a single-quoted word. Bootstrap scripts are
// assembled from their top-level asset and the bodies it includes, once per shell type.
//
// Every asset is compiled into the program, so a missing or non-UTF-8 asset is a programming
// error and stops the program. Thread-safe: the bootstrap cache is guarded by a lock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "terminal/shell/shell_type.h"

namespace kivo::terminal::bootstrap {

// Whether the shell runs under the Windows pseudoconsole: the value written in place of the
// scripts' placeholder. Never on this platform, so the scripts use DCS envelopes and send no
// reset-grid marks.
inline constexpr std::string_view kUsingConPty = "false";

// Init script paths per shell.
std::string_view init_shell_script_path(ShellType shell);
std::string_view init_subshell_script_path(ShellType shell);

// The asset as one line: byte-order marks, comment and blank lines dropped, lines joined by ";".
std::string load_init_script(std::string_view path);
// The flattened text with every "'" closed-quoted for a single-quoted word, and the
// pseudoconsole placeholder filled in.
std::string render_init_script(std::string_view path);

// The flattened text with the pseudoconsole placeholder filled in but no quoting: for an init
// script that is typed into the shell as it stands (zsh).
std::string typed_init_script(std::string_view path);

// The bootstrap script of a shell with its include lines expanded, ending in a line feed. For
// bash and zsh, whose script is typed in, the here-document that holds its body is compacted
// (compact_shell_script); the lines around it stay as they are.
const std::string& load_script_asset(ShellType shell);
// The same without compaction.
std::string full_script_asset(ShellType shell);

// The script for the first bootstrap of a shell Kivo started itself (its init script put the
// terminal in raw mode, and nothing else is typed before the script). bash takes here-document
// lines a byte per read, so its body is instead counted and read by one `head -c`; the hooks it
// sends are the same. Other shells: `load_script_asset`.
const std::string& own_shell_script_asset(ShellType shell);

// A POSIX shell script without what the shell never runs: comment lines, blank lines and the
// indentation of lines that start a command. Lines inside a quoted string or a here-document,
// and lines after a line continuation, stay as they are. Text whose quoting does not close by
// its end comes back unchanged.
std::string compact_shell_script(std::string_view text);

// A script's lines through the include rule, each ending in a line feed.
std::string expand_includes(std::string_view text);

// One line of a bootstrap script through the include rule: an include line becomes the lines of
// the included asset, any other line stays as it is.
std::vector<std::string> expand_include_line(std::string_view line);

}  // namespace kivo::terminal::bootstrap
