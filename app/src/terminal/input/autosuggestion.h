// The ghost text after the typed command: the session's earlier command that starts with what
// was typed and was run most often, else a completion of the word at the end. Computed off the
// UI thread from copies; no shell command runs for it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "terminal/input/completion_context.h"

namespace kivo::terminal::input {

struct AutosuggestionOutput {
  std::string typed = {};  // the text it was computed for
  std::optional<std::string> suggestion = {};  // a whole command starting with `typed`, longer than it
  friend bool operator==(const AutosuggestionOutput&, const AutosuggestionOutput&) = default;
};

// How many of the newest history entries are looked at, and how many of the most frequent
// matches are checked.
inline constexpr std::size_t autosuggestion_history_rows = 25;
inline constexpr std::size_t autosuggestion_history_checks = 5;

// `history` is the session's commands, oldest first. A history command is offered only when its
// command word is one the session knows; `context` absent: history only, unchecked.
AutosuggestionOutput compute_autosuggestion(std::string typed, const std::vector<std::string>& history,
                                            const CompletionSessionContext* context);

}  // namespace kivo::terminal::input
