#include "secure_storage/secure_storage.h"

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

std::unique_ptr<SecureStorage> create(std::string service_name, std::filesystem::path storage_folder) {
  if (auto service = platform::SecretServiceStorage::connect(service_name)) return service;
  kivo::log::get("kivoui_extras::secure_storage")
      ->info("no Secret Service answered; keeping secrets in encrypted files in {}",
             storage_folder.string());
  return std::make_unique<platform::FileSecureStorage>(std::move(service_name), std::move(storage_folder));
}

}  // namespace kivoui_extras::secure_storage
