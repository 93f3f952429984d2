// The preferences and the settings store over them, installed as the two singletons every settings
// group reads and writes through; the store's deferred work runs on the UI thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "core/app_context.h"
#include "settings/group.h"
#include "settings/store.h"
#include "user_preferences/registration.h"

namespace kivo::test_support {

inline void install_settings_store(kivoui::core::AppContext& cx,
                                   std::shared_ptr<kivo_core::user_preferences::UserPreferences> preferences) {
  cx.add_singleton_model<kivoui_extras::user_preferences::UserPreferencesModel>(
      [&](auto&) { return kivoui_extras::user_preferences::UserPreferencesModel{preferences}; });
  auto foreground = cx.foreground_handle();
  auto store = std::make_shared<kivo_core::settings::SettingsStore>(
      std::move(preferences), [foreground](std::function<void()> task) { foreground->post(std::move(task)); });
  cx.add_singleton_model<kivo_core::settings::SettingsStoreModel>(
      [&](auto&) { return kivo_core::settings::SettingsStoreModel{std::move(store)}; });
}

}  // namespace kivo::test_support
