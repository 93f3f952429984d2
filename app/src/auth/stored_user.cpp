/*
 * Reads one secure storage item and parses it, mapping each failure to its own error alternative.
 */
#include "auth/stored_user.h"

#include "secure_storage/registration.h"

namespace kivo::auth {

std::expected<nlohmann::json, CredentialsStoreError> load_stored_user(const kivoui::core::AppContext& app) {
  auto text = kivoui_extras::secure_storage::get(app).read(stored_user_item);
  if (!text) return std::unexpected(credentials_store_error::SecureStorageError{text.error()});
  // With exceptions turned off, malformed text gives a discarded value, tested next; valid JSON
  // such as [] is refused too.
  auto record = nlohmann::json::parse(*text, nullptr, false);
  if (record.is_discarded() || !record.is_object()) {
    return std::unexpected(credentials_store_error::SerializationError{"the stored user is not a JSON object"});
  }
  return record;
}

}  // namespace kivo::auth
