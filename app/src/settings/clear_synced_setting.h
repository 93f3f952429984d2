// Clearing a cloud-synced setting's local value, so that the cloud value governs. The settings
// manager registers one such callback per synced setting when the setting is registered.
#pragma once

#include <expected>
#include <functional>
#include <string_view>
#include <system_error>

#include "user_preferences/user_preferences.h"

namespace kivo::settings {

struct SyncedSetting {
  std::string_view group_log_target;  // e.g. "kivo::terminal::ligature_settings"
  std::string_view type_name;         // e.g. "LigatureRenderingEnabled"
  std::string_view storage_key;
};

inline constexpr SyncedSetting ligature_rendering_enabled{"kivo::terminal::ligature_settings",
                                                          "LigatureRenderingEnabled", "LigatureRenderingEnabled"};

// Removes the stored value. On success `emit_changed` sends the group's change event for the
// setting; on failure the store's error is returned and nothing is emitted. The in-memory value
// is left as it is either way. Run inside an update of the setting's group model.
std::expected<void, std::error_code> clear_from_local_storage(const SyncedSetting& setting,
                                                              kivo_core::user_preferences::UserPreferences& store,
                                                              const std::function<void()>& emit_changed);

}  // namespace kivo::settings
