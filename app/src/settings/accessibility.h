// How much the application's accessibility output says.
#pragma once

#include "settings/declare.h"

namespace kivo::settings::accessibility {

// Declares one accessibility setting with two levels, Verbose by default, and the group that holds
// it. The strings from variant_names stand in enumerator order, 0 then 1, so a new level needs its
// name at the same position.
enum class AccessibilityVerbosity : std::uint8_t { Verbose = 0, Concise = 1 };
constexpr std::array<std::string_view, 2> variant_names(AccessibilityVerbosity) { return {"VERBOSE", "CONCISE"}; }

struct AccessibilityVerbosityState : Setting<AccessibilityVerbosity> {
  static constexpr std::string_view type_name = "AccessibilityVerbosityState", storage_key = "AccessibilityVerbosity";
  static AccessibilityVerbosity default_value() { return AccessibilityVerbosity::Verbose; }
};

struct AccessibilitySettings : SettingsGroup<AccessibilitySettings, AccessibilityVerbosityState> {
  static constexpr std::string_view log_target = "kivo::settings::accessibility";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::settings::accessibility
