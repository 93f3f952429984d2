// Whether aliases are expanded in the input.
#pragma once

#include "settings/declare.h"

namespace kivo::settings::alias_expansion {

// Off until the user turns it on. The value is saved under the storage key, so renaming that
// string would lose sight of choices already stored.
struct AliasExpansionEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "AliasExpansionEnabled", storage_key = "AliasExpansionEnabled";
  static bool default_value() { return false; }
};

struct AliasExpansionSettings : SettingsGroup<AliasExpansionSettings, AliasExpansionEnabled> {
  static constexpr std::string_view log_target = "kivo::settings::alias_expansion";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::settings::alias_expansion
