// The application window: background opacity and blur, and the size of new windows.
#pragma once

#include "settings/declare.h"

namespace kivo::window_settings {

using kivo::settings::Setting;
using kivo::settings::SettingsGroup;
using kivo::settings::SupportedPlatforms;
using kivo::settings::SyncToCloud;

// The range the appearance page offers; a hand-edited file is held to it too.
inline constexpr std::uint8_t min_opacity = 1, max_opacity = 100;
inline constexpr std::uint8_t min_blur_radius = 1, max_blur_radius = 64;
std::uint8_t bounded_opacity(std::uint8_t opacity);
std::uint8_t bounded_blur_radius(std::uint8_t radius);
// The columns and rows the appearance page accepts for new windows.
inline constexpr std::uint16_t min_window_cells = 5, max_window_cells = 2000;
std::uint16_t bounded_window_cells(std::uint16_t cells);

struct BackgroundBlurRadius : Setting<std::uint8_t> {
  static constexpr std::string_view type_name = "BackgroundBlurRadius", storage_key = "OverrideBlur";
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::mac();
  static std::uint8_t default_value() { return 1; }
  static std::uint8_t bounded(std::uint8_t v) { return bounded_blur_radius(v); }
};
struct BackgroundBlurTexture : Setting<bool> {
  static constexpr std::string_view type_name = "BackgroundBlurTexture", storage_key = "OverrideBlurTexture";
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::windows();
  static bool default_value() { return false; }
};
struct BackgroundOpacity : Setting<std::uint8_t> {
  static constexpr std::string_view type_name = "BackgroundOpacity", storage_key = "OverrideOpacity";
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::desktop();
  static std::uint8_t default_value() { return 100; }
  static std::uint8_t bounded(std::uint8_t v) { return bounded_opacity(v); }
};
struct OpenWindowsAtCustomSize : Setting<bool> {
  static constexpr std::string_view type_name = "OpenWindowsAtCustomSize", storage_key = "OpenWindowsAtCustomSize";
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::desktop();
  static bool default_value() { return false; }
};
struct NewWindowsNumColumns : Setting<std::uint16_t> {
  static constexpr std::string_view type_name = "NewWindowsNumColumns", storage_key = "NewWindowsNumColumns";
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::desktop();
  static std::uint16_t default_value() { return 80; }
  static std::uint16_t bounded(std::uint16_t v) { return bounded_window_cells(v); }
};
struct NewWindowsNumRows : Setting<std::uint16_t> {
  static constexpr std::string_view type_name = "NewWindowsNumRows", storage_key = "NewWindowsNumRows";
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::desktop();
  static std::uint16_t default_value() { return 40; }
  static std::uint16_t bounded(std::uint16_t v) { return bounded_window_cells(v); }
};

struct WindowSettings : SettingsGroup<WindowSettings, BackgroundBlurRadius, BackgroundBlurTexture, BackgroundOpacity, OpenWindowsAtCustomSize, NewWindowsNumColumns, NewWindowsNumRows> {
  static constexpr std::string_view log_target = "kivo::window_settings";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::window_settings
