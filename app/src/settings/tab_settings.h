// The indicators button, where new tabs go and when workspace decorations show.
#pragma once

#include "settings/declare.h"

namespace kivo::workspace::tab_settings {

using kivo::settings::Setting;
using kivo::settings::SettingsGroup;
using kivo::settings::SupportedPlatforms;
using kivo::settings::SyncToCloud;

enum class NewTabPlacement : std::uint8_t { AfterCurrentTab = 0, AfterAllTabs = 1 };
constexpr std::array<std::string_view, 2> variant_names(NewTabPlacement) { return {"AfterCurrentTab", "AfterAllTabs"}; }
enum class WorkspaceDecorationVisibility : std::uint8_t { AlwaysShow = 0, HideFullscreen = 1, OnHover = 2 };
constexpr std::array<std::string_view, 3> variant_names(WorkspaceDecorationVisibility) {
  return {"AlwaysShow", "HideFullscreen", "OnHover"};
}

struct ShowIndicatorsButton : Setting<bool> {
  static constexpr std::string_view type_name = "ShowIndicatorsButton", storage_key = "ShowIndicatorsButton";
  static bool default_value() { return true; }
};
struct NewTabPlacementSetting : Setting<NewTabPlacement> {
  static constexpr std::string_view type_name = "NewTabPlacementSetting", storage_key = "NewTabPlacement";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static NewTabPlacement default_value() { return NewTabPlacement::AfterCurrentTab; }
};
struct WorkspaceDecorationVisibilitySetting : Setting<WorkspaceDecorationVisibility> {
  static constexpr std::string_view type_name = "WorkspaceDecorationVisibilitySetting", storage_key = "WorkspaceDecorationVisibility";
  static WorkspaceDecorationVisibility default_value() { return WorkspaceDecorationVisibility::HideFullscreen; }
};

struct TabSettings : SettingsGroup<TabSettings, ShowIndicatorsButton, NewTabPlacementSetting, WorkspaceDecorationVisibilitySetting> {
  static constexpr std::string_view log_target = "kivo::workspace::tab_settings";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::workspace::tab_settings
