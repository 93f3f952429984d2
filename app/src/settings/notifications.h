// Which desktop notifications sessions raise.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <tuple>

#include "settings/duration.h"

namespace kivo::settings {

// Unset and Dismissed are separate from Disabled, so a user who has made no choice can be told
// from one who turned notifications off.
enum class NotificationsMode : std::uint8_t { Unset = 0, Dismissed = 1, Enabled = 2, Disabled = 3 };
constexpr std::array<std::string_view, 4> variant_names(NotificationsMode) { return {"Unset", "Dismissed", "Enabled", "Disabled"}; }

inline constexpr Duration default_long_running_threshold = Duration::seconds(30);

// The two switches start on although mode starts as Unset, so a reader of the switches must look
// at mode as well.
struct NotificationsSettings {
  NotificationsMode mode = NotificationsMode::Unset;
  bool is_long_running_enabled = true;
  Duration long_running_threshold = default_long_running_threshold;
  bool is_password_prompt_enabled = true;
  // The strings are the JSON names: changing one changes the format, while a new field needs its
  // own entry here. The defaulted comparison below picks up new fields by itself.
  static constexpr auto json_members = std::tuple{
      kivo_core::settings::json::member("mode", &NotificationsSettings::mode),
      kivo_core::settings::json::member("is_long_running_enabled", &NotificationsSettings::is_long_running_enabled),
      kivo_core::settings::json::member("long_running_threshold", &NotificationsSettings::long_running_threshold),
      kivo_core::settings::json::member("is_password_prompt_enabled", &NotificationsSettings::is_password_prompt_enabled)};
  friend bool operator==(const NotificationsSettings&, const NotificationsSettings&) = default;
};

}  // namespace kivo::settings
