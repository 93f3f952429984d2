// Developer switches of the terminal.
#pragma once

#include "settings/declare.h"

namespace kivo::settings::debug {

// Both the default and the sync rule matter here: the switch starts off, and never() keeps a
// developer's choice out of the cloud.
struct IsShellDebugModeEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "IsShellDebugModeEnabled", storage_key = "IsShellDebugModeEnabled";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static bool default_value() { return false; }
};
// Independent of ForceDisableInBandGenerators: the group stores two separate bools, so both can be
// true at once and readers must decide which one wins.
struct AreInBandGeneratorsForAllSessionsEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "AreInBandGeneratorsForAllSessionsEnabled", storage_key = "AreInBandGeneratorsForAllSessionsEnabled";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static bool default_value() { return false; }
};
struct ForceDisableInBandGenerators : Setting<bool> {
  // The storage key differs from the type name, so a search for one string does not find the
  // other.
  static constexpr std::string_view type_name = "ForceDisableInBandGenerators", storage_key = "DisableInBandCommands";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static bool default_value() { return false; }
};
struct RecordingModeEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "RecordingModeEnabled", storage_key = "RecordingModeEnabled";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static bool default_value() { return false; }
};
struct ShowMemoryStats : Setting<bool> {
  static constexpr std::string_view type_name = "ShowMemoryStats", storage_key = "ShowMemoryStats";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  // The one switch in this group that starts out on.
  static bool default_value() { return true; }
};

// The struct passes itself as the first argument, then its settings; a new setting must be added
// to this list to belong to the group.
struct DebugSettings : SettingsGroup<DebugSettings, IsShellDebugModeEnabled, AreInBandGeneratorsForAllSessionsEnabled, ForceDisableInBandGenerators, RecordingModeEnabled, ShowMemoryStats> {
  static constexpr std::string_view log_target = "kivo::settings::debug";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::settings::debug
