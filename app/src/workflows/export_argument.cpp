/*
 * Reads one argument mapping from YAML, sorting its entries into known text fields and a
 * remainder. Each key is looked up in a key table, whose index drives both the duplicate check and
 * the choice of field. The first problem met ends the read with an error message.
 */
#include "workflows/export_argument.h"

#include <bitset>

#include <fmt/format.h>

#include "serialization/descriptions.h"
#include "serialization/field_keys.h"

namespace kivo::workflows {
namespace {

// Separates three outcomes: null is a success holding no text, a list or mapping is an error, and
// any other scalar is taken as text, so an unquoted 5 becomes "5".
std::expected<std::optional<std::string>, std::string> optional_text(const YAML::Node& value, std::string_view key) {
  if (value.IsNull()) return std::nullopt;
  if (!value.IsScalar()) return std::unexpected(fmt::format("invalid type for field `{}`: expected a string", key));
  return value.as<std::string>();
}

}  // namespace

std::expected<ExportArgument, std::string> read_export_argument(const YAML::Node& node) {
  namespace keys = serialization::field_keys;
  if (!node.IsMap()) {
    return std::unexpected(fmt::format("invalid type: expected {}", serialization::descriptions::kArgument));
  }
  ExportArgument argument;
  std::bitset<keys::kExportArgument.size()> seen;
  for (const auto& entry : node) {
    const std::string key = entry.first.as<std::string>();
    const auto field = keys::field_of(keys::kExportArgument, key);
    if (!field) {
      argument.rest[key] = entry.second;
      continue;
    }
    if (seen[*field]) return std::unexpected(fmt::format("duplicate field `{}`", key));
    seen[*field] = true;
    auto text = optional_text(entry.second, key);
    if (!text) return std::unexpected(text.error());
    // The cases rely on the order of the key table: index 0 must stay the name and 1 the
    // description.
    switch (*field) {
      case 0:
        // Null passes the helper as an absent text, but the name is required, so it is rejected
        // here.
        if (!*text) return std::unexpected(std::string("invalid type for field `name`: expected a string"));
        argument.name = std::move(**text);
        break;
      case 1: argument.description = std::move(*text); break;
      default: argument.default_value = std::move(*text); break;
    }
  }
  if (!seen[0]) return std::unexpected(std::string("missing field `name`"));
  return argument;
}

}  // namespace kivo::workflows
