// The user's settings-sync switch: settings that do not always sync are synced only while it is on.
#pragma once

#include "settings/declare.h"

namespace kivo::settings::cloud_preferences {

struct IsSettingsSyncEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "IsSettingsSyncEnabled", storage_key = "IsSettingsSyncEnabled";
  static constexpr SyncToCloud sync = SyncToCloud::always();
  static bool default_value() { return false; }
};

struct CloudPreferencesSettings : SettingsGroup<CloudPreferencesSettings, IsSettingsSyncEnabled> {
  static constexpr std::string_view log_target = "kivo::settings::cloud_preferences";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::settings::cloud_preferences
