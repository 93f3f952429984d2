// Clearing a cloud-synced setting's local value, so that the cloud value governs. The settings
// manager registers one such callback per synced setting when the setting is registered.
#pragma once

#include <expected>
#include <functional>
#include <string_view>
#include <system_error>

#include "core/app_context.h"
#include "settings/preferences.h"
#include "user_preferences/user_preferences.h"

namespace kivo::settings {

struct SyncedSetting {
  std::string_view group_log_target;  // e.g. "kivo::terminal::ligature_settings"
  std::string_view type_name;         // e.g. "LigatureRenderingEnabled"
  std::string_view storage_key;
};

// Removes the stored value. On success `emit_changed` sends the group's change event for the
// setting; on failure the store's error is returned and nothing is emitted. The in-memory value
// is left as it is either way. Run inside an update of the setting's group model.
std::expected<void, std::error_code> clear_from_local_storage(const SyncedSetting& setting,
                                                              kivo_core::user_preferences::UserPreferences& store,
                                                              const std::function<void()>& emit_changed);

using ClearFromLocalStorage = std::function<std::expected<void, std::error_code>(kivoui::core::AppContext&)>;

// The callback the settings manager keeps beside synced setting `Setting` of group `Group` (a
// singleton model with a `Group::changed(setting)` event): inside an update of the group it
// clears the stored value from the `Preferences` store and emits the group's change event.
template <class Group, class Setting>
ClearFromLocalStorage clear_from_local_storage_callback() {
  return [](kivoui::core::AppContext& app) {
    auto group = app.get_singleton_model<Group>();
    return app.update_model(group, [&](Group&, kivoui::core::ModelContext<Group>& cx) {
      auto store = app.read_model(app.get_singleton_model<Preferences>()).store;
      const SyncedSetting setting{Group::log_target, Setting::type_name, Setting::storage_key};
      return clear_from_local_storage(setting, *store, [&] { cx.emit(Group::changed(Setting{})); });
    });
  };
}

}  // namespace kivo::settings
