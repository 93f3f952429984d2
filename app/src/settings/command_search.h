// Whether universal search also shows global workflows.
#pragma once

#include "settings/declare.h"

namespace kivo::search::command_search::settings {

using kivo::settings::Setting;
using kivo::settings::SettingsGroup;
using kivo::settings::SupportedPlatforms;
using kivo::settings::SyncToCloud;

// `Setting` comes from kivo::settings through the using declarations above. An unqualified
// `settings::` here would name this inner namespace instead. Global workflows stay out of the
// results until the user turns this on.
struct ShowGlobalWorkflowsInUniversalSearch : Setting<bool> {
  static constexpr std::string_view type_name = "ShowGlobalWorkflowsInUniversalSearch", storage_key = "ShowGlobalWorkflowsInUniversalSearch";
  static bool default_value() { return false; }
};

struct CommandSearchSettings : SettingsGroup<CommandSearchSettings, ShowGlobalWorkflowsInUniversalSearch> {
  static constexpr std::string_view log_target = "kivo::search::command_search::settings";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::search::command_search::settings
