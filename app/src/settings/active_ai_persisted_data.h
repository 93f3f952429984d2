// Counters of the AI suggestion banners that follow the user from device to device, even while
// settings sync is off.
#pragma once

#include <cstdint>

#include "settings/declare.h"

namespace kivo::settings::active_ai_persisted_data {

// Declares two unsigned counters and the group that bundles them. One starts at 3 in a single
// byte, the other at 0 in 64 bits, and both set their sync mode to always. Nothing here changes a
// count; that is left to whoever holds the group.
struct AgentModeSuggestionsRemainingWarnings : Setting<std::uint8_t> {
  static constexpr std::string_view type_name = "AgentModeSuggestionsRemainingWarnings",
                                    storage_key = "AgentModeSuggestionsRemainingWarnings";
  static constexpr SyncToCloud sync = SyncToCloud::always();
  // Unsigned, so storing one less than 0 would wrap to 255; test for zero before decrementing.
  static std::uint8_t default_value() { return 3; }
};
struct NextCommandSuggestionsUpgradeBannerNumTimesShownThisPeriod : Setting<std::uint64_t> {
  static constexpr std::string_view type_name = "NextCommandSuggestionsUpgradeBannerNumTimesShownThisPeriod",
                                    storage_key = "NextCommandSuggestionsUpgradeBannerNumTimesShownThisPeriod";
  static constexpr SyncToCloud sync = SyncToCloud::always();
  static std::uint64_t default_value() { return 0; }
};

struct ActiveAIPersistedData
    : SettingsGroup<ActiveAIPersistedData, AgentModeSuggestionsRemainingWarnings,
                    NextCommandSuggestionsUpgradeBannerNumTimesShownThisPeriod> {
  static constexpr std::string_view log_target = "kivo::settings::active_ai_persisted_data";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::settings::active_ai_persisted_data
