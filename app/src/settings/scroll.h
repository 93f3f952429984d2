// The mouse-wheel scroll multiplier.
#pragma once

#include "settings/declare.h"

namespace kivo::settings::scroll {

// The range the features page accepts; a hand-edited file is held to it too.
inline constexpr float min_scroll_multiplier = 1.0f, max_scroll_multiplier = 20.0f;
float bounded_scroll_multiplier(float multiplier);

struct MouseScrollMultiplier : Setting<float> {
  static constexpr std::string_view type_name = "MouseScrollMultiplier", storage_key = "MouseScrollMultiplier";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static float default_value() { return 3.0f; }
  static float bounded(float v) { return bounded_scroll_multiplier(v); }
};

struct ScrollSettings : SettingsGroup<ScrollSettings, MouseScrollMultiplier> {
  static constexpr std::string_view log_target = "kivo::settings::scroll";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::settings::scroll
