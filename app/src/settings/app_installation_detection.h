// Whether the desktop application was detected as installed (a setting of the web build).
#pragma once

#include "settings/declare.h"

namespace kivo::settings::app_installation_detection {

enum class UserAppInstallStatus : std::uint8_t { NotDetected = 0, Detected = 1 };
constexpr std::array<std::string_view, 2> variant_names(UserAppInstallStatus) { return {"NotDetected", "Detected"}; }

// The storage key is the enum's name and differs from the type name, so the saved value is found
// under "UserAppInstallStatus". It never syncs, since the finding concerns one machine.
struct UserAppInstallationDetected : Setting<UserAppInstallStatus> {
  static constexpr std::string_view type_name = "UserAppInstallationDetected", storage_key = "UserAppInstallStatus";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::web();
  // Also the value before any detection has run, so NotDetected does not prove that the
  // application is absent.
  static UserAppInstallStatus default_value() { return UserAppInstallStatus::NotDetected; }
};

struct UserAppInstallDetectionSettings : SettingsGroup<UserAppInstallDetectionSettings, UserAppInstallationDetected> {
  static constexpr std::string_view log_target = "kivo::settings::app_installation_detection";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::settings::app_installation_detection
