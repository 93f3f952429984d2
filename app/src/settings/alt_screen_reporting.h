// Which input events programs on the alternate screen are told of: mouse buttons, scrolling and
// focus changes.
#pragma once

#include "settings/declare.h"

namespace kivo::terminal::alt_screen_reporting {

using kivo::settings::Setting;
using kivo::settings::SettingsGroup;

// Each kind of event has a key of its own, so turning mouse buttons off leaves scrolling and focus
// reports as they were. All three start on.
struct MouseReportingEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "MouseReportingEnabled", storage_key = "MouseReportingEnabled";
  static bool default_value() { return true; }
};
struct ScrollReportingEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "ScrollReportingEnabled", storage_key = "ScrollReportingEnabled";
  static bool default_value() { return true; }
};
struct FocusReportingEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "FocusReportingEnabled", storage_key = "FocusReportingEnabled";
  static bool default_value() { return true; }
};

// The group sits in the terminal namespace and reaches the settings base types through the using
// declarations above. Its log target follows that namespace, not kivo::settings, which matters
// when filtering logs.
struct AltScreenReporting
    : SettingsGroup<AltScreenReporting, MouseReportingEnabled, ScrollReportingEnabled, FocusReportingEnabled> {
  static constexpr std::string_view log_target = "kivo::terminal::alt_screen_reporting";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::terminal::alt_screen_reporting
