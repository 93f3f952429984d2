// Small text helpers of the command input.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "terminal/shell/shell_type.h"

namespace kivo::terminal {

// True when the first word of `text` is not `word`; false when it is, or when `text` has no
// word. Words are separated by Unicode white space.
bool first_word_differs(std::string_view word, std::string_view text);

// The directory for display: "~" for the home folder and "~/..." below it; ">" without one.
std::string strip_home_for_display(const std::optional<std::string>& directory, const std::optional<std::string>& home);

// The shell a command line starts when its first word (after an optional leading "command")
// names one: "bash", "command zsh -l", "pwsh". nullopt for anything else.
std::optional<ShellType> shell_started_by(std::string_view command);

}  // namespace kivo::terminal
