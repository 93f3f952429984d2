#include "terminal/input/decorations.h"

#include <algorithm>

namespace kivo::terminal::input::decorations {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t'; }
bool is_separator(char c) { return c == ';' || c == '&' || c == '|' || c == '\n'; }

// NAME=value: a variable assignment before the command word.
bool is_assignment(std::string_view word) {
  const std::size_t eq = word.find('=');
  if (eq == 0 || eq == std::string_view::npos) return false;
  const auto name_char = [](char c) { return c == '_' || std::isalnum(static_cast<unsigned char>(c)); };
  return !std::isdigit(static_cast<unsigned char>(word[0])) && std::all_of(word.begin(), word.begin() + eq, name_char);
}

bool is_redirection(std::string_view word) {
  std::size_t i = 0;
  while (i < word.size() && std::isdigit(static_cast<unsigned char>(word[i]))) ++i;
  return i < word.size() && (word[i] == '>' || word[i] == '<');
}

std::optional<TokenKind> describe(std::string_view word, std::uint64_t position, const KnownCommand& known) {
  if (position == 0) {
    if (known && known(word)) return TokenKind::Command;
    return std::nullopt;
  }
  if (word.starts_with('-') && word.size() > 1) return TokenKind::Option;
  if (word.starts_with('$')) return TokenKind::Variable;
  return TokenKind::Argument;
}

}  // namespace

std::string_view token_kind_label(TokenKind kind) {
  switch (kind) {
    case TokenKind::Command: return "Command";
    case TokenKind::Variable: return "Variable";
    case TokenKind::Argument: return "Argument";
    case TokenKind::Subcommand: return "Subcommand";
    case TokenKind::Option: return "Option";
  }
  return "";
}

std::vector<DecorationToken> compute_decorations(std::string_view text, const KnownCommand& known) {
  std::vector<DecorationToken> tokens;
  std::uint64_t position = 0;
  bool before_command = true;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (is_space(c)) {
      ++i;
      continue;
    }
    if (is_separator(c)) {
      // The next word starts a command (a backslash before a line break keeps the command going:
      // the word loop below takes that pair in).
      ++i;
      position = 0;
      before_command = true;
      continue;
    }
    const std::size_t start = i;
    char quote = 0;
    while (i < text.size()) {
      const char d = text[i];
      if (quote == '\'') {
        if (d == '\'') quote = 0;
        ++i;
      } else if (d == '\\') {
        i = std::min(text.size(), i + 2);
      } else if (quote == '"') {
        if (d == '"') quote = 0;
        ++i;
      } else if (d == '\'' || d == '"') {
        quote = d;
        ++i;
      } else if (is_space(d) || is_separator(d)) {
        break;
      } else {
        ++i;
      }
    }
    std::string word(text.substr(start, i - start));
    if (word == "\\\n" || word == "\\") continue;
    // A redirection is no token; a target written apart from it reads as an argument.
    if (is_redirection(word)) continue;
    if (before_command && is_assignment(word)) {
      tokens.push_back({std::move(word), start, i, TokenKind::Variable, position});
      continue;
    }
    before_command = false;
    auto kind = describe(word, position, known);
    tokens.push_back({std::move(word), start, i, kind, position});
    ++position;
  }
  return tokens;
}

bool is_plain_word(std::string_view text) {
  static constexpr std::string_view syntax = "!\"#$&'()*,;<>?[\\]`{|}~";
  return text.find_first_of(syntax) == std::string_view::npos;
}

}  // namespace kivo::terminal::input::decorations
