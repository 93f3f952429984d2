// Keyboard-driven window behaviour: the dedicated hotkey window, the global activation hotkey,
// extra Meta keys and what Ctrl+Tab does.
#pragma once

#include <functional>

#include "settings/declare.h"
#include "settings/quake_mode.h"

namespace kivo::terminal::keys_settings {

using kivo::settings::PinPosition;
using kivo::settings::PinScreen;
using kivo::settings::Setting;
using kivo::settings::SettingsGroup;
using kivo::settings::SupportedPlatforms;
using kivoui::keymap::Keystroke;

struct ExtraMetaKeysValue {
  bool left_alt = false;
  bool right_alt = false;
  static constexpr auto json_members = std::tuple{kivo_core::settings::json::member("left_alt", &ExtraMetaKeysValue::left_alt),
                                                  kivo_core::settings::json::member("right_alt", &ExtraMetaKeysValue::right_alt)};
  friend bool operator==(const ExtraMetaKeysValue&, const ExtraMetaKeysValue&) = default;
};

enum class CtrlTabBehavior : std::uint8_t { ActivatePrevNextTab = 0, CycleMostRecentSession = 1 };
constexpr std::array<std::string_view, 2> variant_names(CtrlTabBehavior) {
  return {"ActivatePrevNextTab", "CycleMostRecentSession"};
}

// Which global hotkey is on; it maps onto the two stored switches.
enum class GlobalHotkeyMode : std::uint8_t { Disabled = 0, QuakeMode = 1, ActivationHotkey = 2 };

struct QuakeModeSettings : Setting<kivo::settings::QuakeModeSettings> {
  static constexpr std::string_view type_name = "QuakeModeSettings", storage_key = "QuakeModeSettings";
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::desktop();
  static kivo::settings::QuakeModeSettings default_value() { return kivo::settings::QuakeModeSettings::default_value(); }
};
struct QuakeModeEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "QuakeModeEnabled", storage_key = "QuakeModeEnabled";
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::desktop();
  static bool default_value() { return false; }
};
struct ActivationHotkeyEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "ActivationHotkeyEnabled", storage_key = "ActivationHotkeyEnabled";
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::desktop();
  static bool default_value() { return false; }
};
struct ActivationHotkeyKeybinding : Setting<std::optional<Keystroke>> {
  static constexpr std::string_view type_name = "ActivationHotkeyKeybinding", storage_key = "ActivationHotkeyKeybinding";
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::desktop();
  static std::optional<Keystroke> default_value() { return std::nullopt; }
};
struct ExtraMetaKeys : Setting<ExtraMetaKeysValue> {
  static constexpr std::string_view type_name = "ExtraMetaKeys", storage_key = "ExtraMetaKeys";
  static ExtraMetaKeysValue default_value() { return {}; }
};
struct CtrlTabBehaviorSetting : Setting<CtrlTabBehavior> {
  static constexpr std::string_view type_name = "CtrlTabBehaviorSetting", storage_key = "CtrlTabBehaviorSetting";
  static CtrlTabBehavior default_value() { return CtrlTabBehavior::ActivatePrevNextTab; }
};

class KeysSettings : public SettingsGroup<KeysSettings, QuakeModeSettings, QuakeModeEnabled, ActivationHotkeyEnabled,
                                          ActivationHotkeyKeybinding, ExtraMetaKeys, CtrlTabBehaviorSetting> {
 public:
  static constexpr std::string_view log_target = "kivo::terminal::keys_settings";
  using SettingsGroup::SettingsGroup;
  using Context = kivoui::core::ModelContext<KeysSettings>;
  // Moves the open dedicated window, if there is one, to where the stored value places it.
  using RepositionWindow = std::function<void(const kivo::settings::QuakeModeSettings&)>;

  // The editing operations of the features page and the settings import. Each reports its own
  // failure; an edit that places the window moves it only once the new value is stored, so the
  // window never stands where the setting does not say.
  void set_global_hotkey_mode(GlobalHotkeyMode mode, Context& cx);
  void set_activation_hotkey_keybinding(std::optional<Keystroke> keystroke, Context& cx);
  void set_quake_mode_keybinding(std::optional<Keystroke> keystroke, Context& cx);
  void set_quake_mode_pin_position(PinPosition position, const RepositionWindow& reposition, Context& cx);
  void set_quake_mode_pin_screen(std::optional<PinScreen> screen, const RepositionWindow& reposition, Context& cx);
  void set_quake_mode_size_percentages(std::optional<std::uint8_t> width, std::optional<std::uint8_t> height,
                                       const RepositionWindow& reposition, Context& cx);
  void toggle_quake_mode_hide_window_when_unfocused(Context& cx);
  void set_quake_mode_hide_window_when_unfocused(bool hide, Context& cx);

 private:
  void store_quake_mode(kivo::settings::QuakeModeSettings value, const RepositionWindow* reposition, Context& cx);
};

}  // namespace kivo::terminal::keys_settings
