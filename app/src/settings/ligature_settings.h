// Whether font ligatures are rendered in the terminal.
#pragma once

#include "features/feature_flag.h"
#include "settings/declare.h"

namespace kivo::terminal::ligature_settings {

using kivo::settings::Setting;
using kivo::settings::SettingsGroup;
using kivo::settings::SupportedPlatforms;
using kivo::settings::SyncToCloud;

struct LigatureRenderingEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "LigatureRenderingEnabled", storage_key = "LigatureRenderingEnabled";
  static bool default_value() { return false; }
};

struct LigatureSettings : SettingsGroup<LigatureSettings, LigatureRenderingEnabled> {
  static constexpr std::string_view log_target = "kivo::terminal::ligature_settings";
  using SettingsGroup::SettingsGroup;

  // The setting counts only while the feature is on (its override first, else its start value).
  bool is_ligature_rendering_enabled() const {
    return get<LigatureRenderingEnabled>() && kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::Ligatures);
  }
};

}  // namespace kivo::terminal::ligature_settings
