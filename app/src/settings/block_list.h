// Switches of the block list: the jump-to-bottom button, the snackbar and block dividers.
#pragma once

#include "settings/declare.h"

namespace kivo::terminal::block_list_settings {

using kivo::settings::Setting;
using kivo::settings::SettingsGroup;
using kivo::settings::SupportedPlatforms;
using kivo::settings::SyncToCloud;

// States only its names and its default; the sync mode and platforms come from the Setting base,
// as they do for the two settings below. Add a `sync` or `platforms` member here to override them.
struct ShowJumpToBottomOfBlockButton : Setting<bool> {
  static constexpr std::string_view type_name = "ShowJumpToBottomOfBlockButton", storage_key = "ShowJumpToBottomOfBlockButton";
  static bool default_value() { return true; }
};
struct SnackbarEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "SnackbarEnabled", storage_key = "SnackbarEnabled";
  static bool default_value() { return true; }
};
struct ShowBlockDividers : Setting<bool> {
  static constexpr std::string_view type_name = "ShowBlockDividers", storage_key = "ShowBlockDividers";
  static bool default_value() { return true; }
};

// The template arguments decide which settings the group holds, so a new switch must be added to
// this list as well as declared above.
struct BlockListSettings : SettingsGroup<BlockListSettings, ShowJumpToBottomOfBlockButton, SnackbarEnabled, ShowBlockDividers> {
  static constexpr std::string_view log_target = "kivo::terminal::block_list_settings";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::terminal::block_list_settings
