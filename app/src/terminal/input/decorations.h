// Command decorations: the typed command parsed into its commands and words, each word described
// by what the session knows of it, for the input to colour the words and underline a command
// word that names no known command. Computed off the UI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/input/completion_context.h"
#include "terminal/input/describe.h"
#include "terminal/input/simple_parser.h"

namespace kivo::terminal::input::decorations {

struct TokenDecoration {
  simple_parser::Spanned<std::string> word = {};  // display text and span in the command text
  std::optional<TokenDescription> description = {};
  // Within its command, after leading assignments; 0 is the command word.
  std::uint64_t word_index = 0;
};

struct CommandDecorations {
  std::string text = {};  // the text decorated
  std::vector<TokenDecoration> tokens = {};
  // Stopped by `abort` before the end: to be dropped.
  bool aborted = false;
};

// Every word of every command of `text`, described one after the other. `abort`, when given, is
// checked before each word.
CommandDecorations compute_decorations(const CompletionSessionContext& context, std::string text,
                                       const std::atomic<bool>* abort = nullptr);

// No shell syntax in it (variables, substitutions, globs, quoting, redirections, groups): only
// such a command word is underlined when no command answers to it. This is no quoting test (a
// space or a tab passes it); it must not decide what gets quoted for a shell.
bool is_plain_word(std::string_view text);

}  // namespace kivo::terminal::input::decorations
