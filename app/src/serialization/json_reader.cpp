/*
 * Reads JSON in one forward pass over a view of the text, which must outlive the reader, with a
 * single cursor, `pos_`, that every read moves. Public reads start with peek(), which skips
 * whitespace and shows the byte that decides what comes next; the private scanners then work from
 * the cursor as it stands. A container is opened by a begin call and walked with its next call,
 * with `first` true only on the first round, until that call consumes the closing bracket and
 * gives back the depth level. Errors take their position from the cursor, so where it stands when
 * one is built matters.
 */
#include "serialization/json_reader.h"

#include <charconv>

#include <fmt/format.h>

namespace kivo::serialization {
namespace {

bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Picks the shortest UTF-8 form by range, with the high bits in the lead byte and six bits in each
// byte after it: 0xE9 becomes C3 A9, and 0x1F600 becomes F0 9F 98 80.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string JsonError::text() const {
  if (line == 0) return message;
  return fmt::format("{} at line {} column {}", message, line, column);
}

std::string backquoted_list(std::span<const std::string_view> names) {
  std::string out;
  for (std::string_view name : names) {
    // Each entry has at least its two backquotes, so `out` is empty only before the first one,
    // even if a name is empty.
    if (!out.empty()) out += ", ";
    out += fmt::format("`{}`", name);
  }
  return out;
}

JsonReader::JsonReader(std::string_view input, std::size_t depth_limit) : input_(input), depth_limit_(depth_limit) {}

JsonError JsonReader::error(JsonError::Kind kind, std::string message) const {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < pos_ && i < input_.size(); ++i) {
    if (input_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return JsonError{kind, std::move(message), line, pos_ - line_start};
}

JsonError JsonReader::unknown_variant(std::string_view name, std::span<const std::string_view> variants) const {
  return error(JsonError::Kind::UnknownVariant,
               fmt::format("unknown variant `{}`, expected one of {}", name, backquoted_list(variants)));
}

std::optional<char> JsonReader::peek() {
  while (pos_ < input_.size() && is_whitespace(input_[pos_])) ++pos_;
  if (pos_ == input_.size()) return std::nullopt;
  return input_[pos_];
}

JsonResult<void> JsonReader::expect(char c) {
  auto next = peek();
  if (!next) return std::unexpected(error(JsonError::Kind::EndOfInput, "EOF while parsing a value"));
  if (*next != c) return std::unexpected(error(JsonError::Kind::Syntax, fmt::format("expected `{}`", c)));
  ++pos_;
  return {};
}

JsonResult<void> JsonReader::enter() {
  // Counts first and compares after, so a limit of 128 allows 127 open levels and the 128th fails.
  // The count is not taken back on failure.
  if (++depth_ >= depth_limit_) return std::unexpected(error(JsonError::Kind::DepthLimit, "recursion limit exceeded"));
  return {};
}

JsonResult<std::uint32_t> JsonReader::hex4() {
  // The cursor never passes the end of the input, so the subtraction cannot wrap.
  if (input_.size() - pos_ < 4) {
    // Moves to the end so that the error points where the input stopped, not at the start of the
    // escape.
    pos_ = input_.size();
    return std::unexpected(error(JsonError::Kind::EndOfInput, "EOF while parsing a string"));
  }
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = input_[pos_++];
    value <<= 4;
    if (is_digit(c)) value |= static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') value |= static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') value |= static_cast<std::uint32_t>(c - 'A' + 10);
    else return std::unexpected(error(JsonError::Kind::Syntax, "invalid escape"));
  }
  return value;
}

JsonResult<std::string> JsonReader::read_string() {
  auto next = peek();
  if (!next) return std::unexpected(error(JsonError::Kind::EndOfInput, "EOF while parsing a value"));
  if (*next != '"') return std::unexpected(invalid_type("a string"));
  ++pos_;
  std::string out;
  while (true) {
    // Plain bytes are gathered as a run and appended in one go. The unsigned cast below keeps
    // bytes from 0x80 up from comparing as negative and being taken for control characters.
    const std::size_t run = pos_;
    while (pos_ < input_.size() && input_[pos_] != '"' && input_[pos_] != '\\' &&
           static_cast<unsigned char>(input_[pos_]) >= 0x20) {
      ++pos_;
    }
    out.append(input_.substr(run, pos_ - run));
    if (pos_ == input_.size()) return std::unexpected(error(JsonError::Kind::EndOfInput, "EOF while parsing a string"));
    const char c = input_[pos_++];
    if (c == '"') return out;
    // A run ends at a quote, a backslash or a byte below 0x20; with the quote handled, anything
    // but a backslash is a raw control character.
    if (c != '\\') {
      return std::unexpected(error(JsonError::Kind::Syntax, "control character found while parsing a string"));
    }
    if (pos_ == input_.size()) return std::unexpected(error(JsonError::Kind::EndOfInput, "EOF while parsing a string"));
    switch (input_[pos_++]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        auto unit = hex4();
        if (!unit) return std::unexpected(unit.error());
        std::uint32_t cp = *unit;
        // A low surrogate is only valid as the second half of a pair, which is read further down
        // together with its first half.
        if (cp >= 0xDC00 && cp <= 0xDFFF) {
          return std::unexpected(error(JsonError::Kind::Syntax, "lone trailing surrogate in hex escape"));
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          // Near the end of the input substr gives a shorter view, which does not match either, so
          // a missing second half is a syntax error here.
          if (input_.substr(pos_, 2) != "\\u") {
            return std::unexpected(error(JsonError::Kind::Syntax, "unexpected end of hex escape"));
          }
          pos_ += 2;
          auto low = hex4();
          if (!low) return std::unexpected(low.error());
          if (*low < 0xDC00 || *low > 0xDFFF) {
            return std::unexpected(error(JsonError::Kind::Syntax, "lone leading surrogate in hex escape"));
          }
          cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
        }
        append_utf8(out, cp);
        break;
      }
      default: return std::unexpected(error(JsonError::Kind::Syntax, "invalid escape"));
    }
  }
}

// Compares from the cursor without skipping whitespace, so callers peek first. It does not look
// past the word: "truex" passes and leaves x to the next read.
JsonResult<void> JsonReader::skip_literal(std::string_view word) {
  for (char c : word) {
    if (pos_ == input_.size()) return std::unexpected(error(JsonError::Kind::EndOfInput, "EOF while parsing a value"));
    if (input_[pos_] != c) return std::unexpected(error(JsonError::Kind::Syntax, "expected ident"));
    ++pos_;
  }
  return {};
}

JsonResult<bool> JsonReader::read_bool() {
  auto next = peek();
  // An empty optional equals no character, so the end of input falls through to its own error
  // below.
  if (next == 't' || next == 'f') {
    const bool value = next == 't';
    if (auto word = skip_literal(value ? "true" : "false"); !word) return std::unexpected(word.error());
    return value;
  }
  if (!next) return std::unexpected(error(JsonError::Kind::EndOfInput, "EOF while parsing a value"));
  return std::unexpected(invalid_type("a boolean"));
}

JsonResult<void> JsonReader::read_null() {
  auto next = peek();
  if (next == 'n') return skip_literal("null");
  if (!next) return std::unexpected(error(JsonError::Kind::EndOfInput, "EOF while parsing a value"));
  return std::unexpected(invalid_type("unit"));
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
JsonResult<std::string_view> JsonReader::number_token() {
  const std::size_t start = pos_;
  // Tells whether at least one digit was consumed; the grammar needs one after the sign, the point
  // and the exponent.
  auto digits = [&] {
    const std::size_t from = pos_;
    while (pos_ < input_.size() && is_digit(input_[pos_])) ++pos_;
    return pos_ > from;
  };
  auto invalid = [&] {
    return std::unexpected(pos_ == input_.size() ? error(JsonError::Kind::EndOfInput, "EOF while parsing a value")
                                                 : error(JsonError::Kind::Syntax, "invalid number"));
  };
  if (pos_ < input_.size() && input_[pos_] == '-') ++pos_;
  // A leading zero stands alone: "012" gives the token "0" and leaves "12" for the next read to
  // meet.
  if (pos_ < input_.size() && input_[pos_] == '0') {
    ++pos_;
  } else if (!digits()) {
    return invalid();
  }
  if (pos_ < input_.size() && input_[pos_] == '.') {
    ++pos_;
    if (!digits()) return invalid();
  }
  if (pos_ < input_.size() && (input_[pos_] == 'e' || input_[pos_] == 'E')) {
    ++pos_;
    if (pos_ < input_.size() && (input_[pos_] == '+' || input_[pos_] == '-')) ++pos_;
    if (!digits()) return invalid();
  }
  // The token is a view into the input, so nothing is copied.
  return input_.substr(start, pos_ - start);
}

// Instantiated only by read_i32 and read_u64 below. The template is defined in this source file,
// so a further width needs its own wrapper here.
template <class Int>
JsonResult<Int> JsonReader::read_integer(std::string_view type) {
  auto next = peek();
  if (!next) return std::unexpected(error(JsonError::Kind::EndOfInput, "EOF while parsing a value"));
  if (*next != '-' && !is_digit(*next)) return std::unexpected(invalid_type(type));
  auto token = number_token();
  if (!token) return std::unexpected(token.error());
  // Decided by spelling, not value: 1.0 and 1e2 are refused as floating point although both are
  // whole numbers.
  if (token->find_first_of(".eE") != std::string_view::npos) {
    return std::unexpected(error(JsonError::Kind::InvalidType,
                                 fmt::format("invalid type: floating point `{}`, expected {}", *token, type)));
  }
  Int value = 0;
  auto [end, ec] = std::from_chars(token->data(), token->data() + token->size(), value);
  // from_chars fails both on overflow, as with 2147483648 for i32, and on a minus sign for an
  // unsigned type, so -1 read as u64 is also an invalid value.
  if (ec != std::errc() || end != token->data() + token->size()) {
    return std::unexpected(
        error(JsonError::Kind::InvalidValue, fmt::format("invalid value: integer `{}`, expected {}", *token, type)));
  }
  return value;
}

JsonResult<std::int32_t> JsonReader::read_i32() { return read_integer<std::int32_t>("i32"); }
JsonResult<std::uint64_t> JsonReader::read_u64() { return read_integer<std::uint64_t>("u64"); }

// Consumes a string or number in order to quote it, so it suits only a read that has already
// failed. Other kinds are named from their first byte, with the cursor left there.
std::string JsonReader::describe_next() {
  auto next = peek();
  if (!next) return "end of input";
  switch (*next) {
    case '[': return "sequence";
    case '{': return "map";
    case 'n': return "null";
    case 't': return "boolean `true`";
    case 'f': return "boolean `false`";
    case '"': {
      auto text = read_string();
      // A string that is itself malformed is described by kind alone, and its own error is dropped
      // in favour of the type error.
      return text ? fmt::format("string \"{}\"", *text) : "string";
    }
    default: break;
  }
  auto token = number_token();
  if (!token) return "value";
  if (token->find_first_of(".eE") != std::string_view::npos) return fmt::format("floating point `{}`", *token);
  return fmt::format("integer `{}`", *token);
}

JsonError JsonReader::invalid_type(std::string_view expected) {
  auto next = peek();
  if (!next) return error(JsonError::Kind::EndOfInput, "EOF while parsing a value");
  const bool starts_value = *next == '[' || *next == '{' || *next == '"' || *next == 't' || *next == 'f' ||
                            *next == 'n' || *next == '-' || is_digit(*next);
  // A byte that can start no value is malformed JSON, not a value of the wrong kind, so it gets a
  // syntax error.
  if (!starts_value) return error(JsonError::Kind::Syntax, "expected value");
  // Runs before the error is built, so the position lies after a string or number: for "ab" in
  // quotes at the start of a line, the column is 4. For a bracket it stays in front of it.
  std::string found = describe_next();
  return error(JsonError::Kind::InvalidType, fmt::format("invalid type: {}, expected {}", found, expected));
}

// Recurses for nested containers, with the depth limit of the begin calls bounding the recursion.
// Strings are fully decoded, so a bad escape fails even in a value nobody wants.
JsonResult<void> JsonReader::skip_value() {
  auto next = peek();
  if (!next) return std::unexpected(error(JsonError::Kind::EndOfInput, "EOF while parsing a value"));
  switch (*next) {
    case '"': {
      auto text = read_string();
      if (!text) return std::unexpected(text.error());
      return {};
    }
    case 't': return skip_literal("true");
    case 'f': return skip_literal("false");
    case 'n': return skip_literal("null");
    case '{': {
      if (auto begun = begin_object("map"); !begun) return begun;
      for (bool first = true;; first = false) {
        auto key = next_key(first);
        if (!key) return std::unexpected(key.error());
        // An empty key means next_key has already consumed the "}" and left the level, so nothing
        // remains to be done.
        if (!*key) return {};
        if (auto skipped = skip_value(); !skipped) return skipped;
      }
    }
    case '[': {
      if (auto begun = begin_array("sequence"); !begun) return begun;
      for (bool first = true;; first = false) {
        auto more = next_element(first);
        if (!more) return std::unexpected(more.error());
        if (!*more) return {};
        if (auto skipped = skip_value(); !skipped) return skipped;
      }
    }
    default:
      if (*next == '-' || is_digit(*next)) {
        auto token = number_token();
        if (!token) return std::unexpected(token.error());
        return {};
      }
      return std::unexpected(error(JsonError::Kind::Syntax, "expected value"));
  }
}

JsonResult<void> JsonReader::begin_object(std::string_view expected) {
  auto next = peek();
  if (!next) return std::unexpected(error(JsonError::Kind::EndOfInput, "EOF while parsing a value"));
  if (*next != '{') return std::unexpected(invalid_type(expected));
  // Entered before the bracket is consumed, so a depth error points at the bracket.
  if (auto entered = enter(); !entered) return entered;
  ++pos_;
  return {};
}

JsonResult<std::optional<std::string>> JsonReader::next_key(bool first) {
  auto next = peek();
  if (!next) return std::unexpected(error(JsonError::Kind::EndOfInput, "EOF while parsing an object"));
  // Tested before the comma, so an empty object and the end of a filled one take the same path.
  if (*next == '}') {
    ++pos_;
    leave();
    return std::nullopt;
  }
  if (!first) {
    if (*next != ',') return std::unexpected(error(JsonError::Kind::Syntax, "expected `,` or `}`"));
    ++pos_;
    next = peek();
    // A "}" is accepted only in place of a comma, so {"a":1,} fails here and not as a bad key.
    if (next == '}') return std::unexpected(error(JsonError::Kind::Syntax, "trailing comma"));
  }
  // Reached with nothing left only when the input ends right after a comma.
  if (!next) return std::unexpected(error(JsonError::Kind::EndOfInput, "EOF while parsing an object"));
  if (*next != '"') return std::unexpected(error(JsonError::Kind::Syntax, "key must be a string"));
  auto key = read_string();
  if (!key) return std::unexpected(key.error());
  if (auto colon = expect(':'); !colon) return std::unexpected(colon.error());
  return std::optional<std::string>(std::move(*key));
}

JsonResult<void> JsonReader::begin_array(std::string_view expected) {
  auto next = peek();
  if (!next) return std::unexpected(error(JsonError::Kind::EndOfInput, "EOF while parsing a value"));
  if (*next != '[') return std::unexpected(invalid_type(expected));
  if (auto entered = enter(); !entered) return entered;
  ++pos_;
  return {};
}

JsonResult<bool> JsonReader::next_element(bool first) {
  auto next = peek();
  if (!next) return std::unexpected(error(JsonError::Kind::EndOfInput, "EOF while parsing a list"));
  if (*next == ']') {
    ++pos_;
    leave();
    return false;
  }
  if (first) {
    if (*next == ',') return std::unexpected(error(JsonError::Kind::Syntax, "expected value"));
    // Leaves the cursor at the element without checking that a value starts there; the read that
    // follows does that.
    return true;
  }
  if (*next != ',') return std::unexpected(error(JsonError::Kind::Syntax, "expected `,` or `]`"));
  ++pos_;
  next = peek();
  if (next == ']') return std::unexpected(error(JsonError::Kind::Syntax, "trailing comma"));
  // Also given when the input ends after the comma; the element's own read then reports the end of
  // input.
  return true;
}

JsonResult<void> JsonReader::read_byte_array(std::string& out, std::string_view expected) {
  const std::size_t start = pos_;
  // Together with `start`, this allows the first attempt to be undone before the second one.
  const std::size_t kept = out.size();
  // The fast path never calls enter(), so it makes the same depth test itself; at the limit the
  // slow path reports the error.
  if (peek() == '[' && depth_ + 1 < depth_limit_) {
    // Scans with its own index and moves `pos_` only on success.
    std::size_t i = pos_ + 1;
    const std::size_t n = input_.size();
    bool ok = false;
    while (i < n && is_whitespace(input_[i])) ++i;
    if (i < n && input_[i] == ']') {
      pos_ = i + 1;
      return {};
    }
    while (i < n) {
      const char c = input_[i];
      if (!is_digit(c)) break;
      unsigned value = static_cast<unsigned>(c - '0');
      ++i;
      // Takes at most three digits, so the value stays below 1000 and cannot overflow. A leading
      // zero takes no more, so "01" is stopped by the digit test below.
      if (value != 0) {
        if (i < n && is_digit(input_[i])) value = value * 10 + static_cast<unsigned>(input_[i++] - '0');
        if (i < n && is_digit(input_[i])) value = value * 10 + static_cast<unsigned>(input_[i++] - '0');
      }
      if (value > 255 || (i < n && (is_digit(input_[i]) || input_[i] == '.' || input_[i] == 'e' || input_[i] == 'E'))) {
        break;
      }
      out.push_back(static_cast<char>(value));
      while (i < n && is_whitespace(input_[i])) ++i;
      if (i < n && input_[i] == ',') {
        ++i;
        while (i < n && is_whitespace(input_[i])) ++i;
        // A "]" after the comma is not a digit, so the next round breaks with `ok` still false and
        // the slow path names the trailing comma.
        continue;
      }
      if (i < n && input_[i] == ']') {
        ok = true;
        ++i;
      }
      break;
    }
    if (ok) {
      pos_ = i;
      return {};
    }
  }
  // Slow path: the same input once more, element by element, for the exact error.
  pos_ = start;
  // Drops the bytes the fast path had added, which would otherwise appear twice. With "ab" in
  // `out` and [1,2,300] as input, it goes back from four bytes to "ab".
  out.resize(kept);
  if (auto begun = begin_array(expected); !begun) return begun;
  for (bool first = true;; first = false) {
    auto more = next_element(first);
    if (!more) return std::unexpected(more.error());
    if (!*more) return {};
    auto next = peek();
    // Checked before the integer read so that a string or null is reported against "u8", the
    // element type, and not "u64".
    if (next != '-' && !(next && is_digit(*next))) return std::unexpected(invalid_type("u8"));
    auto value = read_u64();
    if (!value) return std::unexpected(value.error());
    if (*value > 255) {
      return std::unexpected(
          error(JsonError::Kind::InvalidValue, fmt::format("invalid value: integer `{}`, expected u8", *value)));
    }
    out.push_back(static_cast<char>(*value));
  }
}

JsonResult<void> JsonReader::finish() {
  // Call it after the outermost value: peek() skips trailing whitespace, and any byte it still
  // finds is an error.
  if (peek()) return std::unexpected(error(JsonError::Kind::TrailingCharacters, "trailing characters"));
  return {};
}

}  // namespace kivo::serialization
