// The shells' own history files: where they usually are and how each format is read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "terminal/shell/shell_type.h"

namespace kivo::terminal {

// Candidate history files of a shell, in the order they are tried, in the shell's "~/" form.
std::vector<std::string> default_history_files(ShellType shell);

// The commands of a history file, oldest first. Never fails: invalid UTF-8 becomes U+FFFD.
// zsh files are unmetafied first (0x83 marks a byte stored XOR 0x20).
std::vector<std::string> parse_history_file(ShellType shell, std::string_view bytes);

// Invalid UTF-8 sequences replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace kivo::terminal
