#include "path/file_location.h"

#include <array>
#include <charconv>
#include <vector>

namespace kivo::path {
namespace {

// The position forms are literal text around runs of digits, so a small matcher serves: no
// token after a digit run starts with a digit and an optional space is never followed by one,
// so greedy matching never needs to back up.
struct Token {
  enum class Kind { literal, digits, optional_space } kind;
  std::string_view text = {};
};

constexpr Token lit(std::string_view text) { return {Token::Kind::literal, text}; }
constexpr Token digits{Token::Kind::digits};
constexpr Token optional_space{Token::Kind::optional_space};

struct Pattern {
  std::vector<Token> tokens;
};

const std::array<Pattern, 8>& patterns() {
  static const std::array<Pattern, 8> list = {{
      {{lit(":"), digits}},                                                      // path:line
      {{lit(":"), digits, lit(":"), digits}},                                    // path:line:column
      {{lit("["), digits, lit(","), optional_space, digits, lit("]")}},          // path[l, c]
      {{lit("\", line "), digits, lit(", column "), digits}},                    // "path", line l, column c
      {{lit("\", line "), digits, lit(", in")}},                                 // traceback form
      {{lit("("), digits, lit(","), optional_space, digits, lit(")")}},          // path(l, c)
      {{lit("#L"), digits}},                                                     // path#Ll
      {{lit("#L"), digits, lit(":"), digits}},                                   // path#Ll:c
  }};
  return list;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct Match {
  std::size_t start;
  std::size_t end;
  std::array<std::string_view, 2> groups;
  std::size_t group_count = 0;
};

std::optional<Match> match_at(const Pattern& pattern, std::string_view text, std::size_t start) {
  Match match{start, start, {}, 0};
  std::size_t pos = start;
  for (const auto& token : pattern.tokens) {
    switch (token.kind) {
      case Token::Kind::literal:
        if (text.substr(pos, token.text.size()) != token.text) return std::nullopt;
        pos += token.text.size();
        break;
      case Token::Kind::optional_space:
        if (pos < text.size() && text[pos] == ' ') ++pos;
        break;
      case Token::Kind::digits: {
        std::size_t begin = pos;
        while (pos < text.size() && is_digit(text[pos])) ++pos;
        if (pos == begin) return std::nullopt;
        match.groups[match.group_count++] = text.substr(begin, pos - begin);
        break;
      }
    }
  }
  match.end = pos;
  return match;
}

std::optional<Match> first_match(const Pattern& pattern, std::string_view text) {
  // Every form starts with a literal: only its first character's occurrences can start a match.
  const char lead = pattern.tokens.front().text.front();
  for (std::size_t start = text.find(lead); start != std::string_view::npos; start = text.find(lead, start + 1)) {
    if (auto match = match_at(pattern, text, start)) return match;
  }
  return std::nullopt;
}

std::optional<std::uint64_t> number(std::string_view digits_text) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(digits_text.data(), digits_text.data() + digits_text.size(), value);
  if (error != std::errc() || end != digits_text.data() + digits_text.size()) return std::nullopt;
  return value;
}

}  // namespace

FileLocation parse_file_location(std::string_view text) {
  FileLocation location{std::string(text), std::nullopt, std::nullopt};
  for (const auto& pattern : patterns()) {
    auto match = first_match(pattern, text);
    if (!match || match->end != text.size()) continue;
    location.path.assign(text.substr(0, match->start));
    location.line = number(match->groups[0]);
    location.column = match->group_count > 1 ? number(match->groups[1]) : std::nullopt;
    if (!location.line) location.column.reset();
  }
  return location;
}

}  // namespace kivo::path
