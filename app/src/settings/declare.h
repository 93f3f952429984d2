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

using kivo_core::settings::register_group;  // register_group<G>(app): adds the group, files its settings
using kivo_core::settings::set_setting;     // set_setting<G, S>(app, value): one update that sets S

}  // namespace kivo::settings
