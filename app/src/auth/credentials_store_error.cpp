/*
 * Turns credential store errors into nested constructor-like text for logs and messages. The
 * overload for the variant wraps the text the other overload makes for a storage error.
 */
#include "auth/credentials_store_error.h"

#include "text/debug_quote.h"
#include "util/debug_form.h"

namespace kivo::auth {

std::string debug_text(const kivoui_extras::secure_storage::Error& error) {
  using Kind = kivoui_extras::secure_storage::Error::Kind;
  // The cause: the system's message for the code when there is one, else the error's own text.
  const std::string cause = error.code ? error.code.message() : std::string(error.display_text());
  // A kind other than decoding or io is shown as "Unknown".
  const char* variant = error.kind == Kind::decoding ? "DecodeError" : error.kind == Kind::io ? "IOError" : "Unknown";
  return util::debug_form::tuple(variant, text::debug_quoted(cause));
}

std::string debug_text(const CredentialsStoreError& error) {
  if (const auto* store = std::get_if<credentials_store_error::SecureStorageError>(&error)) {
    // The inner text is already formatted, so it is not quoted again: the result nests as
    // SecureStorageError(IOError(cause)).
    return util::debug_form::tuple("SecureStorageError", debug_text(store->error));
  }
  return util::debug_form::tuple("SerializationError",
                                 text::debug_quoted(std::get<credentials_store_error::SerializationError>(error).message));
}

}  // namespace kivo::auth
