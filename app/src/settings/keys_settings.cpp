/*
 * Carries out edits to the hotkey and dedicated-window settings. The window's options are stored
 * as one value, so an edit to one of them copies the current value, changes its part and hands the
 * whole to store_quake_mode. That step stores it, reports a failure and, on success, runs the
 * caller's reposition callback if there is one.
 */
#include "settings/keys_settings.h"

#include "errors/report_error.h"

namespace kivo::terminal::keys_settings {
namespace {

// Success is silent. A failure goes to the error report and no further, so callers of the setters
// get no result.
void report(const std::expected<void, kivo::settings::SettingsError>& result) {
  if (!result) kivo_core::errors::report_error({result.error().display(), {}}, KeysSettings::log_target);
}

}  // namespace

// QuakeMode stores true then false, ActivationHotkey false then true, and Disabled false twice.
// Going from ActivationHotkey to QuakeMode, both switches are on between the two calls.
void KeysSettings::set_global_hotkey_mode(GlobalHotkeyMode mode, Context& cx) {
  // Independent switches: a failure of the first does not keep the second from changing.
  report(set<QuakeModeEnabled>(mode == GlobalHotkeyMode::QuakeMode, cx));
  report(set<ActivationHotkeyEnabled>(mode == GlobalHotkeyMode::ActivationHotkey, cx));
}

void KeysSettings::set_activation_hotkey_keybinding(std::optional<Keystroke> keystroke, Context& cx) {
  report(set<ActivationHotkeyKeybinding>(std::move(keystroke), cx));
}

void KeysSettings::set_quake_mode_keybinding(std::optional<Keystroke> keystroke, Context& cx) {
  auto value = get<QuakeModeSettings>();
  value.keybinding = std::move(keystroke);
  // A new key does not move the window, so no callback is passed.
  store_quake_mode(std::move(value), nullptr, cx);
}

void KeysSettings::set_quake_mode_pin_position(PinPosition position, const RepositionWindow& reposition, Context& cx) {
  auto value = get<QuakeModeSettings>();
  value.active_pin_position = position;
  store_quake_mode(std::move(value), &reposition, cx);
}

void KeysSettings::set_quake_mode_pin_screen(std::optional<PinScreen> screen, const RepositionWindow& reposition,
                                             Context& cx) {
  auto value = get<QuakeModeSettings>();
  value.pin_screen = screen;
  store_quake_mode(std::move(value), &reposition, cx);
}

void KeysSettings::set_quake_mode_size_percentages(std::optional<std::uint8_t> width, std::optional<std::uint8_t> height,
                                                   const RepositionWindow& reposition, Context& cx) {
  auto value = get<QuakeModeSettings>();
  value.set_active_size(width, height);
  store_quake_mode(std::move(value), &reposition, cx);
}

void KeysSettings::toggle_quake_mode_hide_window_when_unfocused(Context& cx) {
  set_quake_mode_hide_window_when_unfocused(!get<QuakeModeSettings>().hide_window_when_unfocused, cx);
}

void KeysSettings::set_quake_mode_hide_window_when_unfocused(bool hide, Context& cx) {
  auto value = get<QuakeModeSettings>();
  value.hide_window_when_unfocused = hide;
  store_quake_mode(std::move(value), nullptr, cx);
}

void KeysSettings::store_quake_mode(kivo::settings::QuakeModeSettings value, const RepositionWindow* reposition,
                                    Context& cx) {
  auto stored = set<QuakeModeSettings>(std::move(value), cx);
  report(stored);
  // Null marks an edit that leaves the window in place, and an empty function is skipped because
  // calling one throws. The value is read back from the group since the parameter has been moved
  // from.
  if (stored && reposition && *reposition) (*reposition)(get<QuakeModeSettings>());
}

}  // namespace kivo::terminal::keys_settings
