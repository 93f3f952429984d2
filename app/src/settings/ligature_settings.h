// The ligature settings group: whether text is drawn with ligatures. A singleton model; it emits
// one change event per setting change, which the views that draw text listen to.
#pragma once

#include <string_view>

namespace kivo::settings {

inline constexpr std::string_view ligature_settings_log_target = "kivo::terminal::ligature_settings";

struct LigatureRenderingEnabled {
  static constexpr std::string_view type_name = "LigatureRenderingEnabled";
  static constexpr std::string_view storage_key = "LigatureRenderingEnabled";
  bool value = false;
};

// The change event of the group; it names the setting that changed.
struct LigatureSettingsChangedEvent {
  enum class Setting { LigatureRenderingEnabled } setting;
};

struct LigatureSettings {
  using ChangedEvent = LigatureSettingsChangedEvent;
  static constexpr std::string_view log_target = ligature_settings_log_target;
  LigatureRenderingEnabled ligature_rendering_enabled;

  static ChangedEvent changed(const LigatureRenderingEnabled&) {
    return {LigatureSettingsChangedEvent::Setting::LigatureRenderingEnabled};
  }
};

}  // namespace kivo::settings
