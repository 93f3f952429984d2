/*
 * Turns JSON text into a parsed value and back, and builds the error messages the codecs share. A
 * stored text goes through `parse`, then a `Codec` decodes the result, calling the variant helpers
 * for enumerations and `type_of` when the kind is wrong. Library exceptions are caught in `parse`
 * and `dump` and come back as error strings. The functions share no state.
 */
#include "settings/json_codec.h"

#include <fmt/format.h>

namespace kivo_core::settings::json {
namespace {

// Deeper values are refused before they are built: no stored setting nests anywhere near this,
// and a hand-made file must not be able to cost the parser unbounded memory.
constexpr int max_depth = 128;

}  // namespace

std::expected<Json, std::string> parse(std::string_view text) {
  bool too_deep = false;
  Json::parser_callback_t guard = [&too_deep](int depth, Json::parse_event_t, Json&) {
    // The outermost value starts at depth 0, so 128 nested empty arrays pass (the innermost starts
    // at 127), while a number inside the innermost is at 128 and is refused.
    if (depth >= max_depth) too_deep = true;  // depth counts from 0 at the outermost value
    return !too_deep;
  };
  try {
    // nlohmann accepts only whitespace (space, tab, line feed, carriage return) after the value.
    Json value = Json::parse(text.begin(), text.end(), guard, /*allow_exceptions=*/true, /*ignore_comments=*/false);
    // Returning false from the guard only discards values; the parser still runs to the end
    // without throwing, so the flag must be checked here too.
    if (too_deep) return std::unexpected(fmt::format("recursion limit exceeded (more than {} levels)", max_depth));
    return value;
  } catch (const Json::exception& e) {
    // Malformed text after the depth limit was hit still reports the depth.
    if (too_deep) return std::unexpected(fmt::format("recursion limit exceeded (more than {} levels)", max_depth));
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<std::string, std::string> dump(const Json& value) {
  try {
    return value.dump(-1, ' ', false, Json::error_handler_t::strict);
  } catch (const Json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<std::string, std::string> quote(std::string_view text) { return dump(Json(std::string(text))); }

std::string format_float(double value, bool single_precision) {
  // JSON has no NaN or infinity.
  if (!std::isfinite(value)) return "null";
  char buffer[64];
  // Narrowing first keeps a float short: 0.1f gives "0.1", not the longer digits of its double.
  auto result = single_precision ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value))
                                 : std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // 14 becomes "14.0"; "1e+20" already reads as a float and stays.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string type_of(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", j.get<bool>());
    case Json::value_t::string: return fmt::format("string \"{}\"", j.get_ref<const std::string&>());
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", j.dump());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", j.dump());
    case Json::value_t::object: return "map";
    case Json::value_t::array: return "sequence";
    default: return "value";
  }
}

std::string unknown_variant(std::string_view name, const std::string_view* names, std::size_t count) {
  std::string expected;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) expected += ", ";
    expected += fmt::format("`{}`", names[i]);
  }
  return fmt::format("unknown variant `{}`, expected one of {}", name, expected);
}

std::expected<std::string, std::string> variant_name_of(const Json& j) {
  if (j.is_string()) return j.get<std::string>();
  // {"Dark": null} gives "Dark"; the caller checks that such a variant exists.
  if (j.is_object() && j.size() == 1 && j.begin().value().is_null()) return j.begin().key();
  return std::unexpected("invalid type: " + type_of(j) + ", expected a variant name");
}

std::expected<DataVariant, std::string> data_variant_of(const Json& j) {
  // `data` points into `j`, which must outlive the result.
  if (j.is_object() && j.size() == 1) return DataVariant{j.begin().key(), &j.begin().value()};
  return std::unexpected("invalid type: " + type_of(j) + ", expected a variant with its data");
}

}  // namespace kivo_core::settings::json
