// The user-preference store as the application's singleton model, registered by the launch
// sequence before any setting is read.
#pragma once

#include <memory>

#include "core/app_context.h"
#include "user_preferences/user_preferences.h"

namespace kivoui_extras::user_preferences {

// The singleton that stands for the `UserPreferences` interface.
struct UserPreferencesModel {
  std::shared_ptr<kivo_core::user_preferences::UserPreferences> store;
};

void register_user_preferences(std::unique_ptr<kivo_core::user_preferences::UserPreferences> store,
                               kivoui::core::AppContext& app);

// Stops the program with "Cannot get singleton model of type ..." when never registered.
kivo_core::user_preferences::UserPreferences& get(const kivoui::core::AppContext& app);

}  // namespace kivoui_extras::user_preferences
