// The cloud record of one synced setting: its storage key, its value as JSON and the platform it
// belongs to (`Global` for a setting synced globally, this build's platform for one synced per
// platform). Its JSON text is the content of the cloud object that mirrors the setting.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <tuple>

#include "settings/json_codec.h"
#include "settings/setting.h"

namespace kivo_core::settings {

struct Preference {
  std::string storage_key;
  json::Json value;
  Platform platform = Platform::Global;

  static constexpr auto json_members = std::tuple{json::member("storage_key", &Preference::storage_key),
                                                  json::member("value", &Preference::value),
                                                  json::member("platform", &Preference::platform)};
  friend bool operator==(const Preference&, const Preference&) = default;
};

// From a setting's JSON text and sync mode; fails for Never settings and for text that is not JSON.
std::expected<Preference, std::string> make_preference(std::string_view storage_key, std::string_view json_text,
                                                       SyncToCloud sync);

}  // namespace kivo_core::settings
