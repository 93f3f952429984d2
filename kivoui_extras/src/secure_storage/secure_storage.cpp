#include "secure_storage/secure_storage.h"

#include <future>

#include "log.h"
#include "platform/file_secure_storage.h"
#include "platform/secret_service_storage.h"

namespace kivoui_extras::secure_storage {

std::string_view Error::display_text() const {
  switch (kind) {
    case Kind::decoding: return "failed to decode UTF-8 string from bytes";
    case Kind::io: return "i/o error";
    case Kind::unknown: return "unknown error";
  }
  return "";
}

bool is_valid_entry_name(std::string_view key) {
  return key.find('/') == std::string_view::npos && key.find('\0') == std::string_view::npos &&
         key.find("..") == std::string_view::npos;
}

namespace {

std::unique_ptr<SecureStorage> connect(std::string service_name, std::filesystem::path storage_folder) {
  if (auto service = platform::SecretServiceStorage::connect(service_name)) return service;
  kivo::log::get("kivoui_extras::secure_storage")
      ->info("no Secret Service answered; keeping secrets in encrypted files in {}",
             storage_folder.string());
  return std::make_unique<platform::FileSecureStorage>(std::move(service_name), std::move(storage_folder));
}

// Asking the session bus whether a keyring answers takes tens of milliseconds, more when
// D-Bus has to start the service. The question runs on a thread of its own from the start;
// the first read or write waits for the answer, and the same store serves from then on.
class ConnectingStorage final : public SecureStorage {
 public:
  ConnectingStorage(std::string service_name, std::filesystem::path storage_folder)
      : store_(std::async(std::launch::async, connect, std::move(service_name), std::move(storage_folder))) {}

  std::expected<void, Error> write(std::string_view key, std::string_view value) override {
    return store().write(key, value);
  }
  std::expected<std::string, Error> read(std::string_view key) override { return store().read(key); }
  std::expected<void, Error> remove(std::string_view key) override { return store().remove(key); }

 private:
  SecureStorage& store() { return *store_.get(); }

  std::shared_future<std::unique_ptr<SecureStorage>> store_;
};

}  // namespace

std::unique_ptr<SecureStorage> create(std::string service_name, std::filesystem::path storage_folder) {
  return std::make_unique<ConnectingStorage>(std::move(service_name), std::move(storage_folder));
}

}  // namespace kivoui_extras::secure_storage
