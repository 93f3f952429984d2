// Reads a configured path (launch configurations name folders this way), "~" expanded.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include <yaml-cpp/yaml.h>

namespace kivo::terminal::model::lookup_values {

// A text (plain or !!binary) with a leading "~" replaced by the home folder; any other value is
// the YAML reader's type error, its text unchanged.
std::expected<std::filesystem::path, std::string> read_home_expanded_path(const YAML::Node& value);

}  // namespace kivo::terminal::model::lookup_values
