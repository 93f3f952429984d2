// What a setting group of the application needs to declare itself: the setting model and the
// group machinery of the core library, bound to the application context.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/app_context.h"
#include "settings/group.h"
#include "settings/manager.h"
#include "settings/setting.h"

namespace kivo::settings {

using kivo_core::settings::ChangeReason;
using kivo_core::settings::Setting;
using kivo_core::settings::SettingsError;
using kivo_core::settings::SettingsGroup;
using kivo_core::settings::SupportedPlatforms;
using kivo_core::settings::SyncToCloud;
using SettingsManager = kivo_core::settings::manager::SettingsManager<kivoui::core::AppContext>;
using kivo_core::settings::manager::SettingsManagerEvent;

// Adds group `G` as a singleton (loading its values) and registers its settings in order.
template <class G>
kivoui::core::ModelHandle<G> register_group(kivoui::core::AppContext& app) {
  return kivo_core::settings::register_group<G>(app);
}

// One update of group `G` that sets `S`.
template <class G, class S>
std::expected<void, SettingsError> set_setting(kivoui::core::AppContext& app, typename S::Value value,
                                               bool from_cloud = false) {
  return kivo_core::settings::set_setting<G, S>(app, std::move(value), from_cloud);
}

}  // namespace kivo::settings
