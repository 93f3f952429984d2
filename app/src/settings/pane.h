// Dimming of inactive panes and focus on hover.
#pragma once

#include "settings/declare.h"

namespace kivo::settings::pane {

struct ShouldDimInactivePanes : Setting<bool> {
  static constexpr std::string_view type_name = "ShouldDimInactivePanes", storage_key = "ShouldDimInactivePanes";
  static bool default_value() { return false; }
};
struct FocusPaneOnHover : Setting<bool> {
  static constexpr std::string_view type_name = "FocusPaneOnHover", storage_key = "FocusPaneOnHover";
  static bool default_value() { return false; }
};

// Both switches start off. Neither declares sync or platforms, unlike the settings in
// native_preference.h, so what the Setting base gives applies to both; a new setting must also be
// named in this base list.
struct PaneSettings : SettingsGroup<PaneSettings, ShouldDimInactivePanes, FocusPaneOnHover> {
  static constexpr std::string_view log_target = "kivo::settings::pane";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::settings::pane
