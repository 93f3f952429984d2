// The state of the banner about Emacs key bindings.
#pragma once

#include "settings/declare.h"
#include "settings/dismissible_state.h"

namespace kivo::settings::emacs_bindings {

// Three states rather than a bool, so a banner not yet dismissed can be told apart from one that
// is open.
struct EmacsBindingsBannerState : Setting<DismissibleState> {
  static constexpr std::string_view type_name = "EmacsBindingsBannerState", storage_key = "EmacsBindingsBannerState";
  // Limits the setting to Linux; the other banner states in general settings carry no such limit.
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::linux_();
  static DismissibleState default_value() { return DismissibleState::NotDismissed; }
};

struct EmacsBindingsSettings : SettingsGroup<EmacsBindingsSettings, EmacsBindingsBannerState> {
  static constexpr std::string_view log_target = "kivo::settings::emacs_bindings";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::settings::emacs_bindings
