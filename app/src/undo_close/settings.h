// Whether closed tabs wait to be reopened, and for how long.
#pragma once

#include "settings/declare.h"
#include "settings/duration.h"

namespace kivo::undo_close {

using kivo::settings::Duration;
using kivo::settings::Setting;
using kivo::settings::SettingsGroup;

// On by default. The storage key names the saved value, so changing it would leave earlier choices
// unread.
struct UndoCloseEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "UndoCloseEnabled", storage_key = "UndoCloseEnabled";
  static bool default_value() { return true; }
};
// How long a closed tab can still be reopened; one minute unless the user sets another length.
struct UndoCloseGracePeriod : Setting<Duration> {
  static constexpr std::string_view type_name = "UndoCloseGracePeriod", storage_key = "UndoCloseGracePeriod";
  static Duration default_value() { return Duration::seconds(60); }
};

// A further setting must be added to this base list to belong to the group.
struct UndoCloseSettings : SettingsGroup<UndoCloseSettings, UndoCloseEnabled, UndoCloseGracePeriod> {
  static constexpr std::string_view log_target = "kivo::undo_close::settings";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::undo_close
