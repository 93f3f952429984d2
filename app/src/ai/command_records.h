// Two small records of the service's AI answers: whether a command is interactive, and a file
// (with optional lines) that a suggested agent query refers to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "serialization/json_reader.h"

namespace kivo::ai {

struct CommandInfo {
  bool is_interactive = false;
  bool operator==(const CommandInfo&) const = default;
};

struct GeneratedFileLocations {
  std::string file_name;
  // None: no line list; an empty list is a list.
  std::optional<std::vector<std::uint64_t>> line_numbers;
  bool operator==(const GeneratedFileLocations&) const = default;
};

serialization::JsonResult<CommandInfo> read_command_info(serialization::JsonReader& reader);
serialization::JsonResult<GeneratedFileLocations> read_generated_file_locations(serialization::JsonReader& reader);

}  // namespace kivo::ai
