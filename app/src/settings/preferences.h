// The user-preference store as an application singleton model, registered by the launch code.
#pragma once

#include <memory>

#include "user_preferences/user_preferences.h"

namespace kivo::settings {

struct Preferences {
  std::shared_ptr<kivo_core::user_preferences::UserPreferences> store;
};

}  // namespace kivo::settings
