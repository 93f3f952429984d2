/*
 * Stores, finds and clears secrets through libsecret's blocking calls, with the service name and
 * key as the lookup attributes. Instances come only from connect, which returns null when the
 * service cannot be used, so a caller can choose another store. The three operations share one
 * schema and attribute pair, so what write stores is what read and remove look for. Failures
 * arrive as a GError and are converted; an absent item comes without one and is reported as
 * ENOENT.
 */
#include "platform/secret_service_storage.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <libsecret/secret.h>

#include "text/utf8.h"

namespace kivoui_extras::platform {
namespace {

using secure_storage::Error;

const SecretSchema* schema() {
  static const SecretSchema value = [] {
    SecretSchema s;
    // Zeroing leaves the unused attribute slots with null names, which is how libsecret finds the
    // end of the list.
    std::memset(&s, 0, sizeof s);
    s.name = "dev.kivo.SecureStorage";
    // With this flag lookups match the schema name too, so changing the name would hide items
    // stored earlier.
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"key", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &value;
}

// Takes ownership of the error and frees it, so the caller must not touch it afterwards.
Error from_gerror(GError* error) {
  Error out{Error::Kind::unknown, {error->code, std::generic_category()}};
  g_error_free(error);
  return out;
}

Error missing() { return {Error::Kind::io, {ENOENT, std::system_category()}}; }

}  // namespace

std::unique_ptr<SecretServiceStorage> SecretServiceStorage::connect(std::string service_name) {
  // Without a configured session bus libsecret would try to autolaunch one.
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!bus || bus[0] == '\0') return nullptr;
  GError* error = nullptr;
  // The collections must be loaded here, or the list fetched below would be null even when some
  // exist.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
  if (!service) {
    if (error) g_error_free(error);
    return nullptr;
  }
  GList* collections = secret_service_get_collections(service);
  // GLib represents an empty list as a null pointer.
  bool usable = collections != nullptr;
  g_list_free_full(collections, g_object_unref);
  g_object_unref(service);
  if (!usable) return nullptr;
  return std::unique_ptr<SecretServiceStorage>(new SecretServiceStorage(std::move(service_name)));
}

std::expected<void, Error> SecretServiceStorage::write(std::string_view key, std::string_view value) {
  // A string_view need not end in NUL, but libsecret takes C strings.
  std::string key_text(key);
  std::string secret(value);
  std::string label = service_name_ + "-" + key_text;
  GError* error = nullptr;
  gboolean stored = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                               secret.c_str(), nullptr, &error, "service",
                                               service_name_.c_str(), "key", key_text.c_str(), nullptr);
  std::fill(secret.begin(), secret.end(), '\0');
  // Covers a failure reported without a GError, which then carries an empty code.
  if (!stored) return std::unexpected(error ? from_gerror(error) : Error{Error::Kind::unknown, {}});
  return {};
}

std::expected<std::string, Error> SecretServiceStorage::read(std::string_view key) {
  std::string key_text(key);
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", service_name_.c_str(),
                                              "key", key_text.c_str(), nullptr);
  // A null secret alone is ambiguous, so the error is checked first; null without an error means
  // no item matched.
  if (error) return std::unexpected(from_gerror(error));
  if (!secret) return std::unexpected(missing());
  std::string value(secret);
  secret_password_free(secret);
  if (!kivo::text::is_valid_utf8(value)) {
    return std::unexpected(Error{Error::Kind::decoding, std::make_error_code(std::errc::illegal_byte_sequence)});
  }
  return value;
}

std::expected<void, Error> SecretServiceStorage::remove(std::string_view key) {
  std::string key_text(key);
  GError* error = nullptr;
  gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", service_name_.c_str(),
                                                "key", key_text.c_str(), nullptr);
  if (error) return std::unexpected(from_gerror(error));
  // FALSE without an error means nothing matched.
  if (!removed) return std::unexpected(missing());
  return {};
}

}  // namespace kivoui_extras::platform
