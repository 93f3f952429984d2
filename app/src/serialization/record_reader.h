// Building blocks of the program's record readers on top of `JsonReader`: records whose keys
// are all required, lists of records read element by element, variant names and externally
// tagged values.
//
// Rules every record reader here keeps: keys are compared exactly (case-sensitive); a key the
// record does not know is skipped with its value; a key seen twice fails with "duplicate field";
// at "}" the first required key missing in field order fails with "missing field". A failed read
// builds nothing.
#pragma once

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "serialization/json_reader.h"

namespace kivo::serialization {

// Whether a record may also be written as an array of its field values in field order (the
// content of a struct variant may; a plain record read from the service may not).
enum class RecordForm { ObjectOnly, ObjectOrArray };

// "<description> with N element" / "... elements": what a too-short array was expected to hold.
std::string with_length(std::string_view description, std::size_t fields);

// Reads one record into the caller's fields: `read_field(index, reader)` reads the value of the
// key `keys[index]`. Every key is required.
template <std::size_t N, class ReadField>
JsonResult<void> read_record(JsonReader& reader, std::string_view description,
                             const std::array<std::string_view, N>& keys, RecordForm form, ReadField&& read_field) {
  static_assert(N <= 64);
  auto next = reader.peek();
  if (form == RecordForm::ObjectOrArray && next == '[') {
    if (auto begun = reader.begin_array(description); !begun) return begun;
    for (std::size_t i = 0; i < N; ++i) {
      auto more = reader.next_element(i == 0);
      if (!more) return std::unexpected(more.error());
      if (!*more) {
        return std::unexpected(reader.error(JsonError::Kind::InvalidLength,
                                            fmt::format("invalid length {}, expected {}", i, with_length(description, N))));
      }
      if (auto field = read_field(i, reader); !field) return field;
    }
    auto more = reader.next_element(N == 0);
    if (!more) return std::unexpected(more.error());
    if (*more) {
      return std::unexpected(reader.error(JsonError::Kind::InvalidLength,
                                          fmt::format("trailing elements, expected {}", with_length(description, N))));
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
      return std::unexpected(reader.error(JsonError::Kind::DuplicateField, fmt::format("duplicate field `{}`", keys[index])));
    }
    seen[index] = true;
    if (auto field = read_field(index, reader); !field) return field;
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (!seen[i]) {
      return std::unexpected(reader.error(JsonError::Kind::MissingField, fmt::format("missing field `{}`", keys[i])));
    }
  }
  return {};
}

// The next element of a list whose "[" was read: the record, nullopt at the closing "]", or the
// error. `first` tells whether no element was read before.
template <class ReadOne>
auto next_list_element(JsonReader& reader, bool first, ReadOne&& read_one)
    -> JsonResult<std::optional<typename std::invoke_result_t<ReadOne, JsonReader&>::value_type>> {
  using T = typename std::invoke_result_t<ReadOne, JsonReader&>::value_type;
  auto more = reader.next_element(first);
  if (!more) return std::unexpected(more.error());
  if (!*more) return std::optional<T>();
  auto item = read_one(reader);
  if (!item) return std::unexpected(item.error());
  return std::optional<T>(std::move(*item));
}

// A whole list; the first failing element fails the list.
template <class ReadOne>
auto read_list(JsonReader& reader, std::string_view expected, ReadOne&& read_one)
    -> JsonResult<std::vector<typename std::invoke_result_t<ReadOne, JsonReader&>::value_type>> {
  using T = typename std::invoke_result_t<ReadOne, JsonReader&>::value_type;
  if (auto begun = reader.begin_array(expected); !begun) return std::unexpected(begun.error());
  std::vector<T> items;
  for (bool first = true;; first = false) {
    auto item = next_list_element(reader, first, read_one);
    if (!item) return std::unexpected(item.error());
    if (!*item) return items;
    items.push_back(std::move(**item));
  }
}

// Reads a whole document: the value, then nothing but whitespace.
template <class Read>
auto read_document(std::string_view text, Read&& read) -> std::invoke_result_t<Read, JsonReader&> {
  JsonReader reader(text);
  auto value = read(reader);
  if (!value) return value;
  if (auto end = reader.finish(); !end) return std::unexpected(end.error());
  return value;
}

// ---- Tagged values ----

enum class VariantContent { Unit, Newtype, Struct };

struct VariantInfo {
  std::string_view name;
  VariantContent content = VariantContent::Unit;
};

// A JSON string naming one of `names`: its index.
JsonResult<std::size_t> read_variant_name(JsonReader& reader, std::span<const std::string_view> names);

// An externally tagged value: a variant name as a string (variants without content), or an
// object whose only key is the variant name, with null for a variant without content and the
// content otherwise (read by `read_content(index, reader)`). Gives the variant's index.
template <class ReadContent>
JsonResult<std::size_t> read_tagged(JsonReader& reader, std::span<const VariantInfo> variants,
                                    ReadContent&& read_content) {
  std::vector<std::string_view> names;
  names.reserve(variants.size());
  for (const auto& v : variants) names.push_back(v.name);
  auto next = reader.peek();
  if (next == '"') {
    auto index = read_variant_name(reader, names);
    if (!index) return index;
    switch (variants[*index].content) {
      case VariantContent::Unit: return index;
      case VariantContent::Newtype:
        return std::unexpected(reader.error(JsonError::Kind::InvalidType,
                                            "invalid type: unit variant, expected newtype variant"));
      case VariantContent::Struct:
        return std::unexpected(reader.error(JsonError::Kind::InvalidType,
                                            "invalid type: unit variant, expected struct variant"));
    }
  }
  if (next != '{') {
    if (!next) return std::unexpected(reader.error(JsonError::Kind::EndOfInput, "EOF while parsing a value"));
    return std::unexpected(reader.error(JsonError::Kind::Syntax, "expected value"));
  }
  if (auto begun = reader.begin_object("enum"); !begun) return std::unexpected(begun.error());
  auto key = reader.next_key(true);
  if (!key) return std::unexpected(key.error());
  if (!*key) return std::unexpected(reader.error(JsonError::Kind::Syntax, "expected value"));
  auto found = std::find(names.begin(), names.end(), **key);
  if (found == names.end()) return std::unexpected(reader.unknown_variant(**key, names));
  const auto index = static_cast<std::size_t>(found - names.begin());
  if (variants[index].content == VariantContent::Unit) {
    if (auto null = reader.read_null(); !null) return std::unexpected(null.error());
  } else if (auto content = read_content(index, reader); !content) {
    return std::unexpected(content.error());
  }
  auto close = reader.peek();
  if (!close) return std::unexpected(reader.error(JsonError::Kind::EndOfInput, "EOF while parsing an object"));
  if (*close != '}') return std::unexpected(reader.error(JsonError::Kind::Syntax, "expected value"));
  auto end = reader.next_key(false);
  if (!end) return std::unexpected(end.error());
  return index;
}

}  // namespace kivo::serialization
