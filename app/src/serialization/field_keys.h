// The keys by which readers recognise the fields of records owned elsewhere, in field order.
// Keys compare exactly (case-sensitive); a key not listed is skipped with its value.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace kivo::serialization::field_keys {

inline constexpr std::array<std::string_view, 10> kWorkflowCommand = {
    "name",    "command",    "tags",       "description", "arguments", "source_url",
    "author",  "author_url", "shells",     "environment_variables"};
inline constexpr std::array<std::string_view, 4> kLLMInfo = {"display_name", "id", "usage_metadata", "description"};
inline constexpr std::array<std::string_view, 3> kSuggestedRule = {"name", "content", "logging_id"};
inline constexpr std::array<std::string_view, 3> kGeneratedCommand = {"command", "description", "parameters"};
inline constexpr std::array<std::string_view, 3> kGeneratedMetadataForCommand = {"description", "name", "value"};
inline constexpr std::array<std::string_view, 5> kChannelChangelogs = {"dev", "beta", "canary", "preview", "stable"};
inline constexpr std::array<std::string_view, 4> kChangelog = {"date", "sections", "markdown_sections", "image_url"};
// An exported workflow argument's own keys; any other key belongs to the argument's remaining
// fields (see workflows/export_argument.h).
inline constexpr std::array<std::string_view, 3> kExportArgument = {"name", "description", "default_value"};

// The field index a key names, or nullopt: skip the key.
constexpr std::optional<std::size_t> field_of(std::span<const std::string_view> keys, std::string_view key) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return i;
  }
  return std::nullopt;
}

}  // namespace kivo::serialization::field_keys
