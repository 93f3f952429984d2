// Where the command input sits relative to the blocks.
#pragma once

#include "settings/declare.h"

namespace kivo::settings::input_mode {

enum class InputMode : std::uint8_t { PinnedToBottom = 0, PinnedToTop = 1, Waterfall = 2 };
constexpr std::array<std::string_view, 3> variant_names(InputMode) { return {"PinnedToBottom", "PinnedToTop", "Waterfall"}; }
// The appearance page's labels, in input-mode order.
inline constexpr std::array<std::string_view, 3> input_mode_labels = {
    "Pin to the bottom (Kivo mode)", "Pin to the top (Reverse mode)", "Start at the top (Classic mode)"};

struct InputModeState : Setting<InputMode> {
  static constexpr std::string_view type_name = "InputModeState", storage_key = "InputMode";
  static InputMode default_value() { return InputMode::PinnedToBottom; }
};

struct InputModeSettings : SettingsGroup<InputModeSettings, InputModeState> {
  static constexpr std::string_view log_target = "kivo::settings::input_mode";
  using SettingsGroup::SettingsGroup;
};

// The input sits above the blocks.
inline bool is_pinned_to_top(const InputModeSettings& settings) {
  return settings.get<InputModeState>() == InputMode::PinnedToTop;
}
// The same for the application's setting; false where the group is not registered.
inline bool is_pinned_to_top(const kivoui::core::AppContext& app) {
  if (!app.has_singleton_model<InputModeSettings>()) return false;
  return is_pinned_to_top(app.read_model(app.get_singleton_model<InputModeSettings>()));
}

}  // namespace kivo::settings::input_mode
