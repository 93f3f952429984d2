// Secrets in the desktop's Secret Service (GNOME Keyring, KWallet) through libsecret, one item
// per key with the attributes "service" and "key".
#pragma once

#include <memory>

#include "secure_storage/secure_storage.h"

namespace kivoui_extras::platform {

class SecretServiceStorage final : public secure_storage::SecureStorage {
 public:
  // A store when a session bus is configured and a Secret Service with a collection answers.
  static std::unique_ptr<SecretServiceStorage> connect(std::string service_name);

  std::expected<void, secure_storage::Error> write(std::string_view key, std::string_view value) override;
  std::expected<std::string, secure_storage::Error> read(std::string_view key) override;
  std::expected<void, secure_storage::Error> remove(std::string_view key) override;

 private:
  explicit SecretServiceStorage(std::string service_name) : service_name_(std::move(service_name)) {}
  std::string service_name_;
};

}  // namespace kivoui_extras::platform
