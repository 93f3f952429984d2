// What a typed word is: the input asks which suggestion would have named exactly this word had
// the command been typed only up to its end. The suggestions come from the session's own names
// (commands, aliases, builtins) and the shape of the word; no completion generator runs, so
// describing a word never starts a shell command. Runs off the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/input/completion_context.h"
#include "terminal/input/simple_parser.h"

namespace kivo::terminal::input {

// 0 and 1 are options (1: one a unique prefix of it may name), then the others.
enum class SuggestionType : std::uint8_t { Option = 0, PrefixOption = 1, Command = 2, Variable = 3, Argument = 4, Subcommand = 5 };
// "Option" for every value outside 2-5.
std::string_view suggestion_type_label(std::uint8_t type);

struct Suggestion {
  std::optional<std::string> description = {};
  std::string text = {};
  std::string alternative_text = {};
  std::uint8_t type = 0;
  bool case_insensitive = false;
  bool use_text = true;  // compare `text`, else `alternative_text`
};

struct SuggestionResult {
  std::vector<Suggestion> suggestions = {};
  simple_parser::Span replacement = {};
};

struct SuggestionRequest {
  std::string line = {};
  std::uint64_t cursor = 0;
  std::optional<std::map<std::string, std::string>> environment = {};
  const CompletionSessionContext* context = nullptr;
  std::array<std::uint8_t, 4> options{};
};

struct TokenDescription {
  std::string text = {};
  simple_parser::Span span = {};
  std::optional<std::string> description = {};
  std::uint8_t suggestion_type = 0;
  bool case_insensitive = false;
  friend bool operator==(const TokenDescription&, const TokenDescription&) = default;
};

struct PathSeparators {
  std::vector<char> all = {};
  char main = '/';
};
PathSeparators path_separators(const CompletionSessionContext& context);

// The suggestions for the line up to the cursor; nothing for a blank line.
std::optional<SuggestionResult> suggestions_for_line(const SuggestionRequest& request);

// The description of `word` of the command spanning `command_span` in `text`, or none when no
// suggestion names it (for a command word: an unknown command).
std::optional<TokenDescription> describe_token(const simple_parser::Spanned<std::string>& word, std::string_view text,
                                               simple_parser::Span command_span, const CompletionSessionContext& context);

// The description of the word at byte `position` (its end counts), none between words.
std::optional<TokenDescription> describe_token_at(const CompletionSessionContext& context, std::string_view text,
                                                  std::uint64_t position);

}  // namespace kivo::terminal::input
