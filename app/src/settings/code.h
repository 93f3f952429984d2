// Whether files opened from the terminal go to the built-in code editor.
#pragma once

#include "settings/declare.h"

namespace kivo::settings::code {

struct CodeAsDefaultEditor : Setting<bool> {
  static constexpr std::string_view type_name = "CodeAsDefaultEditor", storage_key = "CodeAsDefaultEditor";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static bool default_value() { return false; }
};

struct CodeSettings : SettingsGroup<CodeSettings, CodeAsDefaultEditor> {
  static constexpr std::string_view log_target = "kivo::settings::code";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::settings::code
