// The signed-in user an earlier run stored: the secure-storage item "User", JSON text.
//
// The record's fields belong to the authentication code; until its type exists the record is
// handed over as the parsed JSON object.
#pragma once

#include <expected>

#include <nlohmann/json.hpp>

#include "auth/credentials_store_error.h"
#include "core/app_context.h"

namespace kivo::auth {

inline constexpr const char* stored_user_item = "User";

// The storage error when the item cannot be read (also when there is none), the serialization
// error when its text is not a JSON object.
std::expected<nlohmann::json, CredentialsStoreError> load_stored_user(const kivoui::core::AppContext& app);

}  // namespace kivo::auth
