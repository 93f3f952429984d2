// The telemetry and crash-reporting switches, synced even while settings sync is off.
#pragma once

#include "settings/declare.h"

namespace kivo::settings::privacy {

struct IsTelemetryEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "IsTelemetryEnabled", storage_key = "TelemetryEnabled";
  static constexpr SyncToCloud sync = SyncToCloud::always();
  static bool default_value() { return true; }
};
struct IsCrashReportingEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "IsCrashReportingEnabled", storage_key = "CrashReportingEnabled";
  static constexpr SyncToCloud sync = SyncToCloud::always();
  static bool default_value() { return true; }
};

struct KivoDrivePrivacySettings : SettingsGroup<KivoDrivePrivacySettings, IsTelemetryEnabled, IsCrashReportingEnabled> {
  static constexpr std::string_view log_target = "kivo::settings::privacy";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::settings::privacy
