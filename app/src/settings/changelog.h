// Whether the changelog is shown after an update, and the record of versions whose changelog was shown.
#pragma once

#include "settings/declare.h"

namespace kivo::settings::changelog {

struct ShowChangelogAfterUpdate : Setting<bool> {
  static constexpr std::string_view type_name = "ShowChangelogAfterUpdate", storage_key = "ShowChangelogAfterUpdate";
  static bool default_value() { return true; }
};

struct ChangelogSettings : SettingsGroup<ChangelogSettings, ShowChangelogAfterUpdate> {
  static constexpr std::string_view log_target = "kivo::settings::changelog";
  using SettingsGroup::SettingsGroup;
};

// Whether the changelog (or another one-time item) of `version` was shown. The record is a JSON
// object of version texts kept under "ChangelogVersions", outside the registered settings.
bool changelog_shown(std::string_view version, kivoui::core::AppContext& app);
// Marks it shown; false when the stored record does not parse (it is then left as it is).
bool mark_changelog_shown(std::string_view version, kivoui::core::AppContext& app);

}  // namespace kivo::settings::changelog
