// The telemetry and crash-reporting switches, synced even while settings sync is off, and the
// user's own secret patterns, which secret redaction adds to its built-in ones.
#pragma once

#include <string>
#include <vector>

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

// The copies of the two switches that the privacy group reads at start-up; the registry files
// their keys under `KivoDrivePrivacySettings`.
struct LegacyTelemetryEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "TelemetryEnabled", storage_key = "TelemetryEnabled";
  static constexpr SyncToCloud sync = SyncToCloud::always();
  static bool default_value() { return true; }
};
struct LegacyCrashReportingEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "CrashReportingEnabled", storage_key = "CrashReportingEnabled";
  static constexpr SyncToCloud sync = SyncToCloud::always();
  static bool default_value() { return true; }
};
// Regular expressions, in the user's order.
struct CustomSecretRegexList : Setting<std::vector<std::string>> {
  static constexpr std::string_view type_name = "CustomSecretRegexList", storage_key = "CustomSecretRegexList";
  static std::vector<std::string> default_value() { return {}; }
};

struct PrivacySettings
    : SettingsGroup<PrivacySettings, LegacyTelemetryEnabled, LegacyCrashReportingEnabled, CustomSecretRegexList> {
  static constexpr std::string_view log_target = "kivo::settings::privacy";
  using SettingsGroup::SettingsGroup;

  template <class App, class Handle>
  static void register_settings(App& app, const Handle& group) {
    register_only<CustomSecretRegexList>(app, group);
  }
};

// Registers `PrivacySettings` and keeps secret redaction on the user's patterns: once now, and
// again whenever the list changes.
void register_privacy_settings(kivoui::core::AppContext& app);

}  // namespace kivo::settings::privacy
