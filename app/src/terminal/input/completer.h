// The input's completion engine in its least form: the suggestions for the text before the caret
// from what the program already knows of the session. The command word is completed from the
// session's command names (aliases, functions, builtins, keywords, executables on its PATH), any
// other word, and a command word that names a folder, as a path. No shell command runs: nothing
// here starts a program or asks the shell. Runs off the UI thread on its own copies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/input/completion_context.h"
#include "terminal/input/simple_parser.h"

namespace kivo::terminal::input {

struct CompletionSuggestion {
  // What replaces the span: a whole word as it would be typed.
  std::string text;
  // Orders the suggestions, smaller first.
  std::uint8_t rank = 0;
  // The one suggestion of its kind meant to be taken alone, when several are offered.
  bool marked = false;
  friend bool operator==(const CompletionSuggestion&, const CompletionSuggestion&) = default;
};

// Rank bytes: command names before paths.
inline constexpr std::uint8_t command_rank = 0;
inline constexpr std::uint8_t path_rank = 1;

struct CompletionResults {
  std::vector<CompletionSuggestion> suggestions;
  // The bytes of the prefix the suggestions replace: the word before the caret.
  simple_parser::Span replacement;
};

struct CompletionRequest {
  std::string prefix;
  CompletionSessionContext context;
  std::string directory;  // the session's working directory
  std::string home;
};

// Ordered by rank, then text; at most `max_suggestions`.
CompletionResults complete(const CompletionRequest& request);
inline constexpr std::size_t max_suggestions = 200;

// The longest start all texts share, whole characters only, never ending inside a backslash
// escape; empty for no texts.
std::string common_completion_prefix(const std::vector<std::string_view>& texts);

}  // namespace kivo::terminal::input
