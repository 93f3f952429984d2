// Why the user's stored credentials could not be written or read: the secure store failed, or
// the credentials record could not be (de)serialised.
#pragma once

#include <string>
#include <variant>

#include "secure_storage/secure_storage.h"

namespace kivo::auth {

namespace credentials_store_error {
struct SecureStorageError {
  kivoui_extras::secure_storage::Error error;
};
struct SerializationError {
  std::string message;
};
}  // namespace credentials_store_error

using CredentialsStoreError =
    std::variant<credentials_store_error::SecureStorageError, credentials_store_error::SerializationError>;

// The secure store's error as "DecodeError(cause)", "IOError(cause)" or "Unknown(cause)".
std::string debug_text(const kivoui_extras::secure_storage::Error& error);
// "SecureStorageError(" the store's error ")" or "SerializationError(" the message ")".
std::string debug_text(const CredentialsStoreError& error);

}  // namespace kivo::auth
