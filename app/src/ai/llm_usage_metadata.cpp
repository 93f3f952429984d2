/*
 * Reads the request multiplier from JSON, either straight from a reader or from a value already
 * parsed. The reader route leaves the key handling to read_record; the value route does the checks
 * by hand: object, key present, integer, range of a signed 32-bit integer. Each failed check
 * returns an error at once, with describe naming the kind of value found where the type is wrong.
 */
#include "ai/llm_usage_metadata.h"

#include <array>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "serialization/descriptions.h"
#include "serialization/record_reader.h"

namespace kivo::ai {
namespace {

using serialization::JsonError;
using serialization::JsonResult;

constexpr std::string_view kKey = "requestMultiplier";

// Fills in only the kind and the message, since a parsed value no longer knows its place in the
// text.
JsonError unpositioned(JsonError::Kind kind, std::string message) { return JsonError{kind, std::move(message)}; }

// The kind of a parsed value, as a type error names it.
std::string describe(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::array: return "sequence";
    case nlohmann::json::value_t::object: return "map";
    case nlohmann::json::value_t::string: return fmt::format("string \"{}\"", value.get_ref<const std::string&>());
    case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", value.get<double>());
    // Both integer types share one case and use dump, which prints the digits of either exactly.
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", value.dump());
    default: return "null";
  }
}

}  // namespace

JsonResult<LlmUsageMetadata> read_llm_usage_metadata(serialization::JsonReader& reader) {
  static constexpr std::array<std::string_view, 1> keys = {kKey};
  LlmUsageMetadata metadata;
  auto read = serialization::read_record(reader, serialization::descriptions::kLlmUsageMetadata, keys,
                                         serialization::RecordForm::ObjectOnly,
                                         [&](std::size_t, serialization::JsonReader& r) -> JsonResult<void> {
                                           // keys has a single entry, so the index is ignored and
                                           // a call is for the multiplier.
                                           auto number = r.read_i32();
                                           if (!number) return std::unexpected(number.error());
                                           metadata.request_multiplier = *number;
                                           return {};
                                         });
  if (!read) return std::unexpected(read.error());
  return metadata;
}

JsonResult<LlmUsageMetadata> llm_usage_metadata_from_value(const nlohmann::json& value) {
  if (!value.is_object()) {
    return std::unexpected(unpositioned(JsonError::Kind::InvalidType,
                                        fmt::format("invalid type: {}, expected {}", describe(value),
                                                    serialization::descriptions::kLlmUsageMetadata)));
  }
  auto found = value.find(kKey);
  if (found == value.end()) {
    // The member's default of 1 does not stand in for an absent key.
    return std::unexpected(unpositioned(JsonError::Kind::MissingField, fmt::format("missing field `{}`", kKey)));
  }
  const nlohmann::json& number = *found;
  if (number.is_number_integer()) {
    // The parser stores a non-negative integer as unsigned, and that branch must compare as
    // unsigned: 18446744073709551615 taken as a signed 64-bit number would become -1 and pass. The
    // largest value accepted is 2147483647; 2147483648 gives InvalidValue.
    const bool in_range =
        number.is_number_unsigned()
            ? number.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
            : number.get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                  number.get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (in_range) return LlmUsageMetadata{static_cast<std::int32_t>(number.get<std::int64_t>())};
    return std::unexpected(unpositioned(JsonError::Kind::InvalidValue,
                                        fmt::format("invalid value: integer `{}`, expected i32", number.dump())));
  }
  // Floats end up here, even whole ones such as 2.0; 1.5 reports "invalid type: floating point
  // `1.5`, expected i32".
  return std::unexpected(
      unpositioned(JsonError::Kind::InvalidType, fmt::format("invalid type: {}, expected i32", describe(number))));
}

}  // namespace kivo::ai
