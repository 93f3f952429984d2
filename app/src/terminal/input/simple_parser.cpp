/*
 * Splits a command line into simple commands and their words, with byte spans back into the text,
 * and finds the command at a given position. lex cuts the text into tokens without regard to
 * quotes; Parser then gives quotes, escapes and substitutions their meaning by recursive descent
 * and builds words as Nodes through WordBuilder. Half-typed input still yields commands, as
 * unclosed quotes and substitutions run to the end. Tokens view the text passed to lex, so it must
 * outlive them, while the resulting nodes own their text.
 */
#include "terminal/input/simple_parser.h"

#include <algorithm>

#include "fatal.h"

namespace kivo::terminal::input::simple_parser {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The text a token stands for when it is taken back into a word.
std::string_view fixed_text(const Token& token) {
  switch (token.kind) {
    case TokenKind::Word:
    case TokenKind::Whitespace:
    case TokenKind::Escape: return token.text;
    case TokenKind::Pipe: return "|";
    case TokenKind::Or: return "||";
    case TokenKind::Ampersand: return "&";
    case TokenKind::And: return "&&";
    case TokenKind::Semicolon: return ";";
    case TokenKind::Newline: return "\n";
    case TokenKind::Backtick: return "`";
    case TokenKind::OpenParen: return "(";
    case TokenKind::CloseParen: return ")";
    case TokenKind::OpenBrace: return "{";
    case TokenKind::CloseBrace: return "}";
    case TokenKind::Dollar: return "$";
    case TokenKind::SingleQuote: return "'";
    case TokenKind::DoubleQuote: return "\"";
    case TokenKind::LessThan: return "<";
    case TokenKind::GreaterThan: return ">";
    case TokenKind::End: return "";
  }
  return "";
}

// Kinds that end a word (and a command, but for white space).
bool ends_word(TokenKind kind) {
  switch (kind) {
    case TokenKind::Whitespace:
    case TokenKind::Pipe:
    case TokenKind::Or:
    case TokenKind::Ampersand:
    case TokenKind::And:
    case TokenKind::Semicolon:
    case TokenKind::Newline:
    case TokenKind::OpenParen:
    case TokenKind::CloseParen:
    case TokenKind::OpenBrace:
    case TokenKind::CloseBrace:
    case TokenKind::End: return true;
    default: return false;
  }
}

Node literal(std::string text, Span span) {
  Node node;
  node.text = std::move(text);
  node.span = span;
  return node;
}

// Collects one word from plain text and finished nodes. Text gathers in pending_ until a node
// arrives or the word ends, then becomes one Literal, so parts_ stays in reading order. For
// `a$(b)c` the parts are the literal a, the substitution and the literal c.
class WordBuilder {
 public:
  explicit WordBuilder(std::uint64_t start) : start_(start), pending_start_(start) {}
  void add(std::string_view text) { pending_ += text; }
  bool empty() const { return pending_.empty() && parts_.empty(); }
  void push(Node node) {
    // Must come before pending_start_ moves, as the pending text still needs its own start.
    flush(node.span.start);
    pending_start_ = node.span.end;
    // A double-quoted string can be a concatenation itself; taking over its parts keeps
    // concatenations flat.
    if (node.kind == Node::Kind::Concatenation) {
      for (auto& part : node.parts) parts_.push_back(std::move(part));
    } else {
      parts_.push_back(std::move(node));
    }
  }
  Node finish(std::uint64_t end) {
    flush(end);
    // A single part is returned bare, so a word that is only `$(ls)` stays a substitution, which
    // is what innermost looks for.
    if (parts_.size() == 1) return std::move(parts_.front());
    if (parts_.empty()) return literal({}, Span(start_, end));
    Node node;
    node.kind = Node::Kind::Concatenation;
    node.parts = std::move(parts_);
    node.span = Span(start_, end);
    return node;
  }

 private:
  void flush(std::uint64_t end) {
    if (pending_.empty()) return;
    // The max keeps the span from being reversed, which Span treats as fatal.
    parts_.push_back(literal(std::move(pending_), Span(pending_start_, std::max(end, pending_start_))));
    pending_.clear();
  }
  std::uint64_t start_;
  std::uint64_t pending_start_;
  std::string pending_;
  std::vector<Node> parts_;
};

// Groups and substitutions nested deeper than this are read flat: a pasted run of thousands of
// "(" must not exhaust the stack of the thread that parses it.
constexpr std::size_t max_nesting = 64;

// Recursive-descent reader over one token list. next_ is the token to read and position_ the end
// of the last one consumed; since lex leaves no gaps, position_ is also where the next token
// starts, and spans are built from it. depth_ counts the groups and substitutions being read
// around the current token.
class Parser {
 public:
  Parser(std::vector<Token> tokens, std::uint64_t position, std::size_t depth = 0)
      : tokens_(std::move(tokens)), position_(position), depth_(depth) {}

  // Reads commands up to `terminator`, which is left unconsumed, or to the end of the tokens. lex
  // never makes an End token, so passing End means reading everything.
  std::vector<SimpleCommand> parse_until(TokenKind terminator) {
    std::vector<SimpleCommand> commands;
    while (const Token* token = peek()) {
      const TokenKind kind = token->kind;
      if (kind == TokenKind::Whitespace) {
        consume();
        continue;
      }
      if (terminator != TokenKind::End && kind == terminator) break;
      switch (kind) {
        case TokenKind::Pipe:
        case TokenKind::Or:
        case TokenKind::Ampersand:
        case TokenKind::And:
        case TokenKind::Semicolon:
        case TokenKind::Newline:
        case TokenKind::CloseParen:
        case TokenKind::CloseBrace:
        case TokenKind::LessThan:
        case TokenKind::GreaterThan: consume(); break;
        case TokenKind::OpenParen:
        case TokenKind::OpenBrace: {
          consume();
          if (depth_ >= max_nesting) break;
          ++depth_;
          auto inner = parse_until(kind == TokenKind::OpenParen ? TokenKind::CloseParen : TokenKind::CloseBrace);
          --depth_;
          // The group itself leaves no node: `(a; b)` adds the commands a and b to the same list.
          for (auto& command : inner) commands.push_back(std::move(command));
          break;
        }
        // Only kinds that read_word consumes get here, so each round advances and the loop ends.
        default: commands.push_back(read_command()); break;
      }
    }
    return commands;
  }

 private:
  const Token* peek(std::size_t ahead = 0) const {
    return next_ + ahead < tokens_.size() ? &tokens_[next_ + ahead] : nullptr;
  }
  // The caller must have seen through peek() that a token is left; the index is not checked here.
  Token consume() {
    Token token = tokens_[next_++];
    position_ = token.end;
    return token;
  }

  // White space after the last word is consumed too and so belongs to the command's span: `git `
  // spans 0 to 4 while its word ends at 3. to_parsed_command derives has_trailing_whitespace from
  // that gap.
  SimpleCommand read_command() {
    SimpleCommand command;
    const std::uint64_t start = position_;
    while (const Token* token = peek()) {
      if (token->kind == TokenKind::Whitespace || token->kind == TokenKind::LessThan ||
          token->kind == TokenKind::GreaterThan) {
        consume();
        continue;
      }
      if (ends_word(token->kind)) break;
      command.words.push_back(read_word(command.words.empty()));
    }
    command.span = Span(start, position_);
    return command;
  }

  Node read_word(bool command_word) {
    WordBuilder word(position_);
    while (const Token* token = peek()) {
      if (ends_word(token->kind)) break;
      switch (token->kind) {
        case TokenKind::Word: word.add(consume().text); break;
        case TokenKind::LessThan:
        case TokenKind::GreaterThan: consume(); break;
        case TokenKind::Backtick:
          if (depth_ < max_nesting) {
            word.push(backtick_substitution());
          } else {
            word.add(consume().text);
          }
          break;
        case TokenKind::Dollar:
          if (const Token* after = peek(1); after && after->kind == TokenKind::OpenParen && depth_ < max_nesting) {
            word.push(dollar_substitution());
          } else {
            consume();
            word.add("$");
          }
          break;
        case TokenKind::SingleQuote: {
          const std::uint64_t start = position_;
          consume();
          std::string text;
          // Everything up to the next single quote is literal, escapes included, so `'a\|b'` gives
          // a\|b. The lexer has split it into tokens, and fixed_text puts their characters back.
          // Without a closing quote the rest of the tokens is taken.
          while (peek()) {
            const Token t = consume();
            if (t.kind == TokenKind::SingleQuote) break;
            text += fixed_text(t);
          }
          word.push(literal(std::move(text), Span(start, position_)));
          break;
        }
        case TokenKind::DoubleQuote: word.push(double_quoted()); break;
        case TokenKind::Escape: {
          const std::string escape(consume().text);
          const Token* next = peek();
          if (!next) {
            word.add(escape);
          } else if (next->kind == TokenKind::Word && next->text == "~") {
            word.add(escape);
            word.add("~");
            consume();
          } else if (next->kind == TokenKind::Newline) {
            consume();  // a line continuation
          } else {
            // A leading escape of the command name is kept (it skips an alias).
            if (command_word && word.empty()) word.add(escape);
            word.add(fixed_text(consume()));
          }
          break;
        }
        default: consume(); break;
      }
    }
    return word.finish(position_);
  }

  // Substitutions still work inside double quotes, while blanks, separators and single quotes are
  // plain text. The builder starts at the opening quote, and an unclosed string runs to the end of
  // the tokens.
  Node double_quoted() {
    WordBuilder word(position_);
    consume();
    while (const Token* token = peek()) {
      const TokenKind kind = token->kind;
      if (kind == TokenKind::DoubleQuote) {
        consume();
        break;
      }
      if (kind == TokenKind::Backtick && depth_ < max_nesting) {
        word.push(backtick_substitution());
      } else if (kind == TokenKind::Dollar) {
        if (const Token* after = peek(1); after && after->kind == TokenKind::OpenParen && depth_ < max_nesting) {
          word.push(dollar_substitution());
        } else {
          consume();
          word.add("$");
        }
      } else if (kind == TokenKind::Escape) {
        const std::string escape(consume().text);
        const Token* next = peek();
        if (!next) {
          word.add(escape);
          continue;
        }
        const Token escaped = consume();
        // The escape disappears before a newline, which goes with it, and before a backtick, a
        // dollar sign, a double quote or another escape. Otherwise both stay, so `"a\nb"` keeps
        // its backslash.
        switch (escaped.kind) {
          case TokenKind::Newline: break;
          case TokenKind::Backtick:
          case TokenKind::Dollar:
          case TokenKind::DoubleQuote:
          case TokenKind::Escape: word.add(fixed_text(escaped)); break;
          default:
            word.add(escape);
            word.add(fixed_text(escaped));
            break;
        }
      } else {
        word.add(fixed_text(consume()));
      }
    }
    return word.finish(position_);
  }

  Node dollar_substitution() {
    Node node;
    const std::uint64_t start = position_;
    consume();  // $
    consume();  // (
    ++depth_;
    node.commands = parse_until(TokenKind::CloseParen);
    --depth_;
    return closed_substitution(std::move(node), start);
  }

  // A substitution ends at its closing token, or runs unterminated to the end of the line.
  Node closed_substitution(Node node, std::uint64_t start) {
    // parse_until and the backtick loop stop only at the closing kind of token or at the end, so a
    // token still here is of that kind. `$(ls` has none and stays unterminated.
    node.kind = Node::Kind::UnterminatedSubstitution;
    if (peek()) {
      consume();
      node.kind = Node::Kind::Substitution;
    }
    node.span = Span(start, position_);
    return node;
  }

  Node backtick_substitution() {
    Node node;
    const std::uint64_t start = position_;
    consume();
    const std::uint64_t inner_start = position_;
    std::vector<Token> inner;
    while (const Token* token = peek()) {
      if (token->kind == TokenKind::Backtick) break;
      inner.push_back(consume());
    }
    // The tokens between the backticks get a parser of their own, started at their offset so that
    // spans still refer to the whole text, and one level deeper so that the nesting limit counts
    // across both.
    node.commands = Parser(std::move(inner), inner_start, depth_ + 1).parse_until(TokenKind::End);
    return closed_substitution(std::move(node), start);
  }

  std::vector<Token> tokens_;
  std::size_t next_ = 0;
  std::uint64_t position_ = 0;
  std::size_t depth_ = 0;
};

// Searches depth first: for `echo $(git st)` and position 12 the word `$(git st)` holds the
// position, so its commands are searched and `git st` is returned. At position 5, on the dollar
// sign, no inner command matches and the outer one is returned. Null when the position is in no
// command.
const SimpleCommand* innermost(const std::vector<SimpleCommand>& commands, std::uint64_t position) {
  for (const auto& command : commands) {
    if (!command.span.contains(position)) continue;
    for (const auto& word : command.words) {
      if (!word.span.contains(position)) continue;
      if (word.is_substitution()) {
        if (const SimpleCommand* inner = innermost(word.commands, position)) return inner;
      }
      break;
    }
    return &command;
  }
  return nullptr;
}

}  // namespace

Span::Span(std::uint64_t start, std::uint64_t end) : start(start), end(end) {
  if (end < start) {
    kivo::fatal("Can't create a Span whose end < start, start=" + std::to_string(start) + ", end=" + std::to_string(end));
  }
}

// Cuts the text into tokens that follow each other without gaps, with byte offsets. With
// `backtick_escapes` the backtick is the escape and a backslash is an ordinary character, so
// backtick substitutions do not occur.
std::vector<Token> lex(std::string_view text, bool backtick_escapes) {
  std::vector<Token> tokens;
  const char escape = backtick_escapes ? '`' : '\\';
  const auto single = [&](char c) -> std::optional<TokenKind> {
    switch (c) {
      case '\n': return TokenKind::Newline;
      case ';': return TokenKind::Semicolon;
      case '(': return TokenKind::OpenParen;
      case ')': return TokenKind::CloseParen;
      case '{': return TokenKind::OpenBrace;
      case '}': return TokenKind::CloseBrace;
      case '$': return TokenKind::Dollar;
      case '\'': return TokenKind::SingleQuote;
      case '"': return TokenKind::DoubleQuote;
      case '<': return TokenKind::LessThan;
      case '>': return TokenKind::GreaterThan;
      default: break;
    }
    if (c == escape) return TokenKind::Escape;
    if (c == '`') return TokenKind::Backtick;
    return std::nullopt;
  };
  std::size_t i = 0;
  const auto add = [&](TokenKind kind, std::size_t length) {
    tokens.push_back(Token{kind, text.substr(i, length), i, i + length});
    i += length;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (is_blank(c)) {
      std::size_t j = i;
      while (j < text.size() && is_blank(text[j])) ++j;
      add(TokenKind::Whitespace, j - i);
    } else if (c == '|') {
      add(i + 1 < text.size() && text[i + 1] == '|' ? TokenKind::Or : TokenKind::Pipe,
          i + 1 < text.size() && text[i + 1] == '|' ? 2 : 1);
    } else if (c == '&') {
      add(i + 1 < text.size() && text[i + 1] == '&' ? TokenKind::And : TokenKind::Ampersand,
          i + 1 < text.size() && text[i + 1] == '&' ? 2 : 1);
    } else if (auto kind = single(c)) {
      add(*kind, 1);
    } else {
      // `c` matched none of the cases above, so the run holds at least this character and the
      // outer loop advances. The bytes of multi-byte UTF-8 characters end up in words.
      std::size_t j = i;
      while (j < text.size() && !is_blank(text[j]) && text[j] != '|' && text[j] != '&' && !single(text[j])) ++j;
      add(TokenKind::Word, j - i);
    }
  }
  return tokens;
}

// A substitution is shown as a fixed placeholder, since its output can't be known from the text:
// `a$(b)c` gives a$(...)c.
std::string Node::display_text() const {
  switch (kind) {
    case Kind::Literal: return text;
    case Kind::Substitution:
    case Kind::UnterminatedSubstitution: return "$(...)";
    case Kind::Concatenation: {
      std::string out;
      for (const auto& part : parts) out += part.display_text();
      return out;
    }
  }
  return {};
}

std::vector<SimpleCommand> parse(std::string_view text, bool backtick_escapes) {
  return Parser(lex(text, backtick_escapes), 0).parse_until(TokenKind::End);
}

Span ParsedCommand::span() const {
  if (words.empty()) return Span(end, end);
  return Span(words.front().span.start, has_trailing_whitespace ? end : last_word_end);
}

ParsedCommand to_parsed_command(const SimpleCommand& command, bool remove_leading_assignments) {
  std::size_t first = 0;
  if (remove_leading_assignments) {
    while (first < command.words.size()) {
      const std::string text = command.words[first].display_text();
      // A word is skipped when its text has exactly one equals sign, and the first other word ends
      // the skipping. `FOO=1 make ` leaves make, at 6 to 10 with the command's end at 11, so
      // trailing white space is reported.
      if (std::count(text.begin(), text.end(), '=') != 1) break;
      ++first;
    }
  }
  ParsedCommand parsed;
  parsed.end = command.span.end;
  for (std::size_t i = first; i < command.words.size(); ++i) {
    parsed.words.push_back({command.words[i].display_text(), command.words[i].span});
  }
  if (!parsed.words.empty()) {
    parsed.last_word_end = parsed.words.back().span.end;
    parsed.has_trailing_whitespace = parsed.last_word_end < parsed.end;
  }
  return parsed;
}

std::optional<ParsedCommand> parse_command_at(std::string_view text, bool backtick_escapes, std::uint64_t position) {
  const auto commands = parse(text, backtick_escapes);
  const SimpleCommand* command = innermost(commands, position);
  if (!command) return std::nullopt;
  // `command` points into `commands`, which dies with this call; to_parsed_command copies the
  // texts out. Leading assignments are kept.
  return to_parsed_command(*command, false);
}

}  // namespace kivo::terminal::input::simple_parser
