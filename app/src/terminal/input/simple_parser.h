// A small, forgiving parser of shell command lines, for what the input shows while the user
// types: which commands the line holds, their words, and where each word lies (byte offsets into
// the UTF-8 text). It never fails: unclosed quotes and substitutions end with the text, stray
// closing brackets are skipped. Pipelines, lists, sub-shells and brace groups are flattened into
// one list of commands; operators and redirections leave no trace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::terminal::input::simple_parser {

enum class TokenKind : std::uint8_t {
  Word,
  Whitespace,  // any run of white space but the line feed
  Pipe,
  Or,
  Ampersand,
  And,
  Semicolon,
  Newline,
  Backtick,  // only while the escape character is the backslash
  OpenParen,
  CloseParen,
  OpenBrace,
  CloseBrace,
  Dollar,
  SingleQuote,
  DoubleQuote,
  Escape,  // the escaped character follows as a token of its own
  LessThan,
  GreaterThan,
  End,
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string_view text = {};
  std::uint64_t start = 0;
  std::uint64_t end = 0;
};

// The tokens of `text`. With `backtick_escapes` (PowerShell) the backquote escapes and the
// backslash is an ordinary character; otherwise the backslash escapes.
std::vector<Token> lex(std::string_view text, bool backtick_escapes);

// A byte range, end exclusive. A range that ends before it starts is a programming error.
struct Span {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  Span() = default;
  Span(std::uint64_t start, std::uint64_t end);
  bool contains(std::uint64_t position) const { return start <= position && position <= end; }
  friend bool operator==(const Span&, const Span&) = default;
};

template <class T>
struct Spanned {
  T item = {};
  Span span = {};
  friend bool operator==(const Spanned&, const Spanned&) = default;
};

struct SimpleCommand;

// One word, or one part of a word.
struct Node {
  enum class Kind : std::uint8_t { Literal, Substitution, UnterminatedSubstitution, Concatenation };
  Kind kind = Kind::Literal;
  std::string text = {};                     // Literal
  // No initializer: it would need `SimpleCommand` complete here.
  std::vector<SimpleCommand> commands;  // the substitutions
  std::vector<Node> parts = {};              // Concatenation
  Span span = {};

  // A literal's text; "$(...)" for a substitution; a concatenation's parts one after the other.
  std::string display_text() const;
  bool is_substitution() const { return kind == Kind::Substitution || kind == Kind::UnterminatedSubstitution; }
};

struct SimpleCommand {
  std::vector<Node> words = {};
  Span span = {};
};

// Every command of `text`, in text order (those inside groups and substitutions in place of
// their group; those inside a substitution only as the substitution's).
std::vector<SimpleCommand> parse(std::string_view text, bool backtick_escapes);

// One command as the completion features see it.
struct ParsedCommand {
  // White space was typed after the last word, inside the command.
  bool has_trailing_whitespace = false;
  std::uint64_t last_word_end = 0;  // 0 without words
  std::uint64_t end = 0;
  std::vector<Spanned<std::string>> words = {};  // display texts with their spans

  // From the first word's start to the last word's end, or to the command's end after trailing
  // white space.
  Span span() const;
};

// `NAME=value` words before the command word dropped first when asked: a word whose display text
// holds exactly one "=".
ParsedCommand to_parsed_command(const SimpleCommand& command, bool remove_leading_assignments);

// The innermost command around byte `position` (both ends of a span count), searching into the
// substitution under the position; absent when no command holds it.
std::optional<ParsedCommand> parse_command_at(std::string_view text, bool backtick_escapes, std::uint64_t position);

}  // namespace kivo::terminal::input::simple_parser
