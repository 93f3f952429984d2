// Quoting of one value so that a shell reads it back as exactly that text.
//
// Every value the program puts into a shell command line (paths, commands handed to wrappers,
// directories) goes through here: a value can then never end the quoted word early and add a
// command of its own.
#pragma once

#include <string>
#include <string_view>

#include "terminal/shell/shell_type.h"

namespace kivo::terminal {

// One word, single-quoted for the shell:
//   zsh, bash: 'it'"'"'s'    fish: 'it\'s' (backslashes doubled)    PowerShell: 'it''s'
std::string quote_for_shell(ShellType shell, std::string_view value);

// The inside of a POSIX single-quoted word: every ' becomes '"'"'. For text that is placed
// between single quotes that are already written.
std::string escape_single_quotes_posix(std::string_view value);

}  // namespace kivo::terminal
