// Start-up of the settings: the store the groups write through, the settings manager, the
// settings initializer and every setting group of the application, in their fixed order.
#pragma once

#include <cstdint>

#include "core/app_context.h"
#include "settings/font.h"
#include "settings/gpu.h"

namespace kivo::settings {

// What window creation takes from the settings: the GPU power preference (0 low power, 1 high
// performance), the thin-strokes mode and the preferred graphics back-end. Kept current: a change
// of `UseThinStrokes` is copied in at once.
struct RenderingOptions {
  std::uint8_t gpu_power_preference = 1;
  font::ThinStrokesMode thin_strokes = font::ThinStrokesMode::OnHighDpiDisplays;
  std::optional<gpu::GraphicsBackend> graphics_backend;
};

// The model the new-user defaults run in; it has no state.
struct SettingsInitializer {};

// Whether the signed-in user has been set up; absent when the user record does not say.
struct SignedInUser {
  std::optional<bool> is_onboarded;
};

// Needs the user-preference store registered (kivoui_extras::user_preferences). Adds the settings
// store and the `SettingsManager`, the `SettingsInitializer`, every setting group (loading each
// value) and `RenderingOptions`. Called once by the launch sequence, before any window opens
// ("READ_USER_DEFAULTS_AND_INITIALIZE_SETTINGS").
void register_all(kivoui::core::AppContext& app);

// New-user defaults, run by the authentication manager each time it sets the signed-in user:
// only a user known not to be set up gets them. Failures go to `report_error`.
void apply_new_user_defaults(kivoui::core::AppContext& app, const SignedInUser& user);

// Sign-out: every synced setting loses its local value and goes back to its default. Failures
// are logged; the rest still run.
void clear_synced_settings(kivoui::core::AppContext& app);

}  // namespace kivo::settings
