// The web build's question whether to open the desktop application.
#pragma once

#include "settings/declare.h"

namespace kivo::settings::native_preference {

// The values count up from 0 in the order of variant_names, so Desktop, with value 2, has its name
// at index 2; a new value needs its name at the matching index.
enum class UserNativePreference : std::uint8_t { NotSelected = 0, Web = 1, Desktop = 2 };
constexpr std::array<std::string_view, 3> variant_names(UserNativePreference) { return {"NotSelected", "Web", "Desktop"}; }

// The storage key is shorter than the type name, so a search for the type name does not find the
// key. NotSelected as the default keeps "no answer yet" apart from a choice of Web.
struct UserNativeRedirectPreference : Setting<UserNativePreference> {
  static constexpr std::string_view type_name = "UserNativeRedirectPreference", storage_key = "UserNativePreference";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::web();
  static UserNativePreference default_value() { return UserNativePreference::NotSelected; }
};
// Kept apart from the preference, so a dismissal can be recorded while the choice itself is still
// NotSelected.
struct UserNativePreferenceDialogDismissed : Setting<bool> {
  static constexpr std::string_view type_name = "UserNativePreferenceDialogDismissed", storage_key = "UserNativePreferenceDialogDismissed";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::web();
  static bool default_value() { return false; }
};

struct NativePreferenceSettings : SettingsGroup<NativePreferenceSettings, UserNativeRedirectPreference, UserNativePreferenceDialogDismissed> {
  static constexpr std::string_view log_target = "kivo::settings::native_preference";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::settings::native_preference
