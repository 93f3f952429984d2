// Whether blocks hidden by default are shown: bootstrap, in-band command and SSH blocks.
#pragma once

#include "settings/declare.h"

namespace kivo::settings::block_visibility {

// False keeps the blocks hidden, which is the default for all three kinds. Each kind has its own
// key, so showing bootstrap blocks does not reveal SSH or in-band command blocks.
struct ShouldShowBootstrapBlock : Setting<bool> {
  static constexpr std::string_view type_name = "ShouldShowBootstrapBlock", storage_key = "ShouldShowBootstrapBlock";
  static bool default_value() { return false; }
};
struct ShouldShowInBandCommandBlocks : Setting<bool> {
  static constexpr std::string_view type_name = "ShouldShowInBandCommandBlocks", storage_key = "ShouldShowInBandCommandBlocks";
  static bool default_value() { return false; }
};
struct ShouldShowSSHBlock : Setting<bool> {
  static constexpr std::string_view type_name = "ShouldShowSSHBlock", storage_key = "ShouldShowSSHBlock";
  static bool default_value() { return false; }
};

// Listing a setting here is what makes it part of the group; declaring the struct alone does not.
struct BlockVisibilitySettings : SettingsGroup<BlockVisibilitySettings, ShouldShowBootstrapBlock, ShouldShowInBandCommandBlocks, ShouldShowSSHBlock> {
  static constexpr std::string_view log_target = "kivo::settings::block_visibility";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::settings::block_visibility
