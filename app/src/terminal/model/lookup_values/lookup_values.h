// Process-wide values built once on first use and shared read-only by every session and thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::terminal::model::lookup_values {

// Debounce delay of the watcher on the user's configuration directory:
// KIVO_CONFIG_WATCHER_DELAY_MS when it is an unsigned 32-bit decimal ("+" allowed), else 1000 ms.
std::chrono::milliseconds config_watcher_delay();
// The rule behind it, for a given value of the variable.
std::chrono::milliseconds parse_config_watcher_delay(std::optional<std::string_view> value);

// The comment header of launch-configuration files the program writes.
const std::string& launch_configuration_header();

}  // namespace kivo::terminal::model::lookup_values
