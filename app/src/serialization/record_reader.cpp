/*
 * Helpers shared by the reader templates: one words how many values an array should have held, the
 * other turns a JSON string into its position in a list of names.
 */
#include "serialization/record_reader.h"

#include <algorithm>

namespace kivo::serialization {

std::string with_length(std::string_view description, std::size_t fields) {
  // A count of 1 gives "with 1 element"; 0 and 2 both take "elements".
  return fmt::format("{} with {} {}", description, fields, fields == 1 ? "element" : "elements");
}

JsonResult<std::size_t> read_variant_name(JsonReader& reader, std::span<const std::string_view> names) {
  if (reader.peek() != '"') return std::unexpected(reader.invalid_type("variant identifier"));
  auto name = reader.read_string();
  if (!name) return std::unexpected(name.error());
  auto found = std::find(names.begin(), names.end(), *name);
  if (found == names.end()) return std::unexpected(reader.unknown_variant(*name, names));
  return static_cast<std::size_t>(found - names.begin());
}

}  // namespace kivo::serialization
