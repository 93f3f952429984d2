/*
 * Logs the request under the group's target and the settings library's, then removes the stored
 * value and, only if that succeeds, notifies the caller.
 */
#include "settings/clear_synced_setting.h"

#include "log.h"

namespace kivo::settings {

std::expected<void, std::error_code> clear_from_local_storage(const SyncedSetting& setting,
                                                              kivo_core::user_preferences::UserPreferences& store,
                                                              const std::function<void()>& emit_changed) {
  log::get(setting.group_log_target)->debug("Clearing cloud synced setting from local storage: {}", setting.type_name);
  log::get("kivo_core::settings")
      ->debug("Clearing setting {} with storage_key {} from preferences", setting.type_name, setting.storage_key);
  auto removed = store.remove_value(setting.storage_key);
  if (!removed) return removed;
  // Calling an empty std::function throws, so a caller without listeners may pass one.
  if (emit_changed) emit_changed();
  return {};
}

}  // namespace kivo::settings
