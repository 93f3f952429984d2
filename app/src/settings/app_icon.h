// The application icon the user chose. Stored by variant name; display names only label it.
#pragma once

#include "settings/declare.h"

namespace kivo::settings::app_icon {

// Values run from 0 to 14 in the order written. Both text tables below follow that order, so a new
// icon must take the same position in all three lists.
enum class AppIcon : std::uint8_t {
  Default, Aurora, Classic1, Classic2, Classic3, Comets, GlassSky, Glitch, Glow, Holographic, Mono, Neon, Original,
  Starburst, Sticker,
};
constexpr std::array<std::string_view, 15> variant_names(AppIcon) {
  return {"Default", "Aurora", "Classic1", "Classic2", "Classic3", "Comets", "GlassSky", "Glitch",
          "Glow", "Holographic", "Mono", "Neon", "Original", "Starburst", "Sticker"};
}
// For display only: GlassSky has value 6, is stored as "GlassSky" and is labelled "Glass Sky".
// Changing a label leaves saved choices intact.
inline constexpr std::array<std::string_view, 15> app_icon_display_names = {
    "Default", "Aurora", "Classic 1", "Classic 2", "Classic 3", "Comets", "Glass Sky", "Glitch",
    "Glow", "Holographic", "Mono", "Neon", "Original", "Starburst", "Sticker"};

// Saved under "AppIcon", not under the type name. The choice stays on the machine and applies to
// macOS alone.
struct AppIconState : Setting<AppIcon> {
  static constexpr std::string_view type_name = "AppIconState", storage_key = "AppIcon";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::mac();
  static AppIcon default_value() { return AppIcon::Default; }
};

struct AppIconSettings : SettingsGroup<AppIconSettings, AppIconState> {
  static constexpr std::string_view log_target = "kivo::settings::app_icon";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::settings::app_icon
