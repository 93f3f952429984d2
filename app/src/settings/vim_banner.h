// The state of the banner that introduces vim key bindings.
#pragma once

#include "settings/declare.h"
#include "settings/dismissible_state.h"

namespace kivo::settings::vim_banner {

struct VimKeybindingsBannerState : Setting<DismissibleState> {
  static constexpr std::string_view type_name = "VimKeybindingsBannerState", storage_key = "VimKeybindingsBannerState";
  static DismissibleState default_value() { return DismissibleState::NotDismissed; }
};

struct VimBannerSettings : SettingsGroup<VimBannerSettings, VimKeybindingsBannerState> {
  static constexpr std::string_view log_target = "kivo::settings::vim_banner";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::settings::vim_banner
