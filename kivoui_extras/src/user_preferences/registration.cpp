/*
 * Puts the preference store into the application as a singleton model and hands out references to
 * it, so registration has to precede the first `get`.
 */
#include "user_preferences/registration.h"

namespace kivoui_extras::user_preferences {

void register_user_preferences(std::unique_ptr<kivo_core::user_preferences::UserPreferences> store,
                               kivoui::core::AppContext& app) {
  std::shared_ptr<kivo_core::user_preferences::UserPreferences> shared = std::move(store);
  app.add_singleton_model<UserPreferencesModel>([&](auto&) { return UserPreferencesModel{std::move(shared)}; });
}

// The reference stays valid as long as the model holds the store.
kivo_core::user_preferences::UserPreferences& get(const kivoui::core::AppContext& app) {
  return *app.read_model(app.get_singleton_model<UserPreferencesModel>()).store;
}

}  // namespace kivoui_extras::user_preferences
