// Whether new SSH sessions are wrapped so that the remote shell is integrated.
#pragma once

#include "settings/declare.h"

namespace kivo::settings::ssh {

struct EnableSshWrapper : Setting<bool> {
  static constexpr std::string_view type_name = "EnableSshWrapper", storage_key = "EnableSSHWrapper";
  static bool default_value() { return true; }
};

struct SshSettings : SettingsGroup<SshSettings, EnableSshWrapper> {
  static constexpr std::string_view log_target = "kivo::settings::ssh";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::settings::ssh
