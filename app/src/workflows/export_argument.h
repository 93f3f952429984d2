// One argument of an exported workflow, read from YAML. Its own keys are "name", "description"
// and "default_value"; every other key is kept with its value, for the argument's remaining
// fields, which are read from those keys by their own reader.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <yaml-cpp/yaml.h>

namespace kivo::workflows {

struct ExportArgument {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> default_value;
  // A mapping of the keys that are not the argument's own, in input order.
  YAML::Node rest = YAML::Node(YAML::NodeType::Map);
};

// The node must be a mapping with a text "name"; "description" and "default_value" are
// optional texts (null counts as absent). A repeated own key is an error.
std::expected<ExportArgument, std::string> read_export_argument(const YAML::Node& node);

}  // namespace kivo::workflows
