// Reading the protocol's records with the program's strict JSON reader: object or array form,
// keys in any order, unknown keys skipped with their values, a repeated key refused, the first
// missing required key named at "}", optional members read as absent when left out or null.
#pragma once

#include <array>
#include <bitset>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "serialization/descriptions.h"
#include "serialization/json_reader.h"
#include "serialization/record_reader.h"

namespace kivo::terminal::shared_session::protocol {

using serialization::JsonError;
using serialization::JsonReader;
using serialization::JsonResult;

// `optional[i]` marks member i as optional; `read_field(i, reader)` reads member i's value.
template <std::size_t N, class ReadField>
JsonResult<void> read_struct(JsonReader& reader, std::string_view description, const std::array<std::string_view, N>& keys,
                             std::bitset<N> optional, ReadField&& read_field) {
  auto next = reader.peek();
  if (next == '[') {
    if (auto begun = reader.begin_array(description); !begun) return begun;
    for (std::size_t i = 0; i < N; ++i) {
      auto more = reader.next_element(i == 0);
      if (!more) return std::unexpected(more.error());
      if (!*more) {
        return std::unexpected(reader.error(
            JsonError::Kind::InvalidLength,
            fmt::format("invalid length {}, expected {}", i, serialization::with_length(description, N))));
      }
      if (auto field = read_field(i, reader); !field) return field;
    }
    auto more = reader.next_element(N == 0);
    if (!more) return std::unexpected(more.error());
    if (*more) {
      return std::unexpected(reader.error(JsonError::Kind::InvalidLength,
                                          fmt::format("trailing elements, expected {}",
                                                      serialization::with_length(description, N))));
    }
    return {};
  }
  if (auto begun = reader.begin_object(description); !begun) return begun;
  std::bitset<N> seen;
  for (bool first = true;; first = false) {
    auto key = reader.next_key(first);
    if (!key) return std::unexpected(key.error());
    if (!*key) break;
    std::size_t index = 0;
    while (index < N && keys[index] != **key) ++index;
    if (index == N) {
      if (auto skipped = reader.skip_value(); !skipped) return skipped;
      continue;
    }
    if (seen[index]) {
      return std::unexpected(
          reader.error(JsonError::Kind::DuplicateField, fmt::format("duplicate field `{}`", keys[index])));
    }
    seen[index] = true;
    if (auto field = read_field(index, reader); !field) return field;
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (!seen[i] && !optional[i]) {
      return std::unexpected(reader.error(JsonError::Kind::MissingField, fmt::format("missing field `{}`", keys[i])));
    }
  }
  return {};
}

// Stores a read value into `out`, or passes the error on.
template <class T, class Read>
JsonResult<void> into(T& out, Read&& read) {
  auto value = read();
  if (!value) return std::unexpected(value.error());
  out = std::move(*value);
  return {};
}

// null, or a value read by `read`.
template <class Read>
auto read_nullable(JsonReader& reader, Read&& read)
    -> JsonResult<std::optional<typename std::invoke_result_t<Read, JsonReader&>::value_type>> {
  using T = typename std::invoke_result_t<Read, JsonReader&>::value_type;
  if (reader.peek() == 'n') {
    if (auto null = reader.read_null(); !null) return std::unexpected(null.error());
    return std::optional<T>();
  }
  auto value = read(reader);
  if (!value) return std::unexpected(value.error());
  return std::optional<T>(std::move(*value));
}

inline JsonResult<std::string> read_string(JsonReader& reader) { return reader.read_string(); }
inline JsonResult<std::uint64_t> read_u64(JsonReader& reader) { return reader.read_u64(); }
inline JsonResult<bool> read_bool(JsonReader& reader) { return reader.read_bool(); }
inline JsonResult<std::string> read_bytes(JsonReader& reader) {
  std::string out;
  if (auto read = reader.read_byte_array(out, "a sequence"); !read) return std::unexpected(read.error());
  return out;
}

// A whole text: the value, then only whitespace.
template <class Read>
auto read_text(std::string_view text, Read&& read) {
  return serialization::read_document(text, std::forward<Read>(read));
}

// A whole message text: one externally tagged variant of `variants`, its content read by
// `read_content(index, reader)`.
template <class Message, std::size_t N, class ReadContent>
JsonResult<Message> read_message(std::string_view text, const std::array<serialization::VariantInfo, N>& variants,
                                 ReadContent&& read_content) {
  return read_text(text, [&](JsonReader& reader) -> JsonResult<Message> {
    std::optional<Message> message;
    auto index = serialization::read_tagged(reader, variants, [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
      auto content = read_content(i, r);
      if (!content) return std::unexpected(content.error());
      message = std::move(*content);
      return {};
    });
    if (!index) return std::unexpected(index.error());
    return std::move(*message);
  });
}

}  // namespace kivo::terminal::shared_session::protocol
