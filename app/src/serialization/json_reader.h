// A pull reader over JSON text for record readers that must see the input as written: every
// key in order (so a repeated key is caught, which a parsed tree would hide), the kind of a
// value before it is read (so a wrong kind is named in the error), and the line and column of
// each failure.
//
// Contract: one reader per input, one thread. Every nested object or array counts one level
// against the depth limit; reaching it fails the read. A failed read leaves the reader at an
// unspecified position: callers drop what they built and return the error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kivo::serialization {

struct JsonError {
  enum class Kind {
    Syntax,          // malformed JSON
    EndOfInput,      // the input ended inside a value
    InvalidType,     // a value of another kind than the record needs
    InvalidValue,    // right kind, value out of range
    InvalidLength,   // an array too short for the record
    UnknownVariant,  // a variant name the type does not have
    MissingField,
    DuplicateField,
    DepthLimit,
    TrailingCharacters,
  };
  Kind kind;
  std::string message;
  // One-based line; the column of the last byte read on it. Zero for errors of values that were
  // read from memory rather than from text.
  std::size_t line = 0;
  std::size_t column = 0;

  // The message, then " at line L column C" when the error has a position.
  std::string text() const;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;

class JsonReader {
 public:
  // serde-compatible nesting limit: deep enough for every record the program reads.
  static constexpr std::size_t kDefaultDepthLimit = 128;

  explicit JsonReader(std::string_view input, std::size_t depth_limit = kDefaultDepthLimit);

  // The next byte after JSON whitespace (space, tab, line feed, carriage return), not consumed;
  // nullopt at the end of input.
  std::optional<char> peek();
  // Consumes `c` after whitespace, else a syntax error "expected `c`" (end-of-input error at the end).
  JsonResult<void> expect(char c);

  JsonResult<std::string> read_string();
  JsonResult<bool> read_bool();
  JsonResult<void> read_null();
  JsonResult<std::int32_t> read_i32();
  JsonResult<std::uint64_t> read_u64();
  // Skips one value of any kind.
  JsonResult<void> skip_value();
  // A byte string written as an array of integers 0 to 255, appended to `out`. Plain decimal
  // elements take a fast path; anything else is read element by element for the error.
  JsonResult<void> read_byte_array(std::string& out, std::string_view expected);

  // Objects: `begin_object` consumes "{" (one level deeper); `next_key` gives the next key with
  // its ":" consumed, or nullopt after consuming the closing "}" (one level up).
  JsonResult<void> begin_object(std::string_view expected);
  JsonResult<std::optional<std::string>> next_key(bool first);
  // Arrays: `begin_array` consumes "["; `next_element` tells whether an element follows (the
  // separating "," consumed), or consumes the "]" and gives false.
  JsonResult<void> begin_array(std::string_view expected);
  JsonResult<bool> next_element(bool first);

  // Only whitespace may follow the value that was read.
  JsonResult<void> finish();

  // The byte offset of the next unread byte, and the text from `start` to there (for records
  // that keep a nested value as its own text).
  std::size_t offset() const { return pos_; }
  std::string_view text_since(std::size_t start) const { return input_.substr(start, pos_ - start); }

  // Errors at the current position.
  JsonError error(JsonError::Kind kind, std::string message) const;
  // "invalid type: <the next value, described>, expected <expected>". Reads a string or number
  // ahead to describe it.
  JsonError invalid_type(std::string_view expected);
  JsonError unknown_variant(std::string_view name, std::span<const std::string_view> variants) const;

 private:
  JsonResult<void> enter();
  void leave() { --depth_; }
  JsonResult<std::string_view> number_token();
  template <class Int>
  JsonResult<Int> read_integer(std::string_view type);
  JsonResult<void> skip_literal(std::string_view word);
  JsonResult<std::uint32_t> hex4();
  std::string describe_next();

  std::string_view input_;
  std::size_t pos_ = 0;
  std::size_t depth_ = 0;
  std::size_t depth_limit_;
};

// "`a`, `b`, `c`": the names a variant or field error lists.
std::string backquoted_list(std::span<const std::string_view> names);

}  // namespace kivo::serialization
