// Copy on select, the primary selection and middle-click paste.
#pragma once

#include "settings/declare.h"

namespace kivo::settings::select {

// Declares neither `sync` nor `platforms`, so both come from `Setting`, unlike in the two settings
// below.
struct CopyOnSelect : Setting<bool> {
  static constexpr std::string_view type_name = "CopyOnSelect", storage_key = "CopyOnSelect";
  static bool default_value() { return true; }
};
struct LinuxSelectionClipboard : Setting<bool> {
  static constexpr std::string_view type_name = "LinuxSelectionClipboard", storage_key = "LinuxSelectionClipboard";
  static constexpr SyncToCloud sync = SyncToCloud::per_platform();
  // Linux only. `MiddleClickPasteEnabled` names the other two platforms, so the two sets do not
  // overlap.
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::linux_();
  static bool default_value() { return true; }
};
struct MiddleClickPasteEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "MiddleClickPasteEnabled", storage_key = "MiddleClickPasteEnabled";
  static constexpr SyncToCloud sync = SyncToCloud::per_platform();
  // `|` joins the two platforms into one set; Linux is left out.
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::windows() | SupportedPlatforms::mac();
  static bool default_value() { return true; }
};

// The template arguments make the settings part of the group; one declared above but not listed
// here would not belong to it.
struct SelectionSettings : SettingsGroup<SelectionSettings, CopyOnSelect, LinuxSelectionClipboard, MiddleClickPasteEnabled> {
  static constexpr std::string_view log_target = "kivo::settings::select";
  using SettingsGroup::SettingsGroup;
};

// The global action "app:toggle_copy_on_select"; a failure goes to `report_error`.
void toggle_copy_on_select(kivoui::core::AppContext& app);

}  // namespace kivo::settings::select
