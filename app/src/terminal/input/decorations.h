// Command decorations: the typed command split into its commands and tokens, each token
// described by what the session knows of it, for the input to colour the words and underline a
// command word that names no known command.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::terminal::input::decorations {

enum class TokenKind : std::uint8_t { Command, Variable, Argument, Subcommand, Option };
std::string_view token_kind_label(TokenKind kind);

struct DecorationToken {
  std::string text;  // as typed, quotes included
  std::uint64_t start = 0;  // byte range in the command text, end exclusive
  std::uint64_t end = 0;
  // What is known of the token; absent when nothing is.
  std::optional<TokenKind> kind;
  // 0 is the command word of its command.
  std::uint64_t position_in_command = 0;
  friend bool operator==(const DecorationToken&, const DecorationToken&) = default;
};

// Whether a command word names a command of the session (alias, function, builtin, keyword or
// executable).
using KnownCommand = std::function<bool(std::string_view word)>;

// The tokens of every command of `text`, left to right. Commands are separated by ; & | && ||
// and line breaks; words follow POSIX quoting; NAME=value before the command word is a variable.
std::vector<DecorationToken> compute_decorations(std::string_view text, const KnownCommand& known);

// No shell syntax in it (variables, substitutions, globs, quoting, redirections, groups): only
// such a word is underlined when no command answers to it.
bool is_plain_word(std::string_view text);

}  // namespace kivo::terminal::input::decorations
