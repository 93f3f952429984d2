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

bool is_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    std::size_t length;
    char32_t value;
    if (byte < 0x80) {
      ++i;
      continue;
    } else if ((byte & 0xE0) == 0xC0) {
      length = 2;
      value = byte & 0x1F;
    } else if ((byte & 0xF0) == 0xE0) {
      length = 3;
      value = byte & 0x0F;
    } else if ((byte & 0xF8) == 0xF0) {
      length = 4;
      value = byte & 0x07;
    } else {
      return false;
    }
    if (i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      value = (value << 6) | (next & 0x3F);
    }
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return false;  // overlong, out of range or a surrogate
    }
    i += length;
  }
  return true;
}

std::unique_ptr<SecureStorage> create(std::string service_name, std::filesystem::path storage_folder) {
  if (auto service = platform::SecretServiceStorage::connect(service_name)) return service;
  kivo::log::get("kivoui_extras::secure_storage")
      ->info("no Secret Service answered; keeping secrets in encrypted files in {}",
             storage_folder.string());
  return std::make_unique<platform::FileSecureStorage>(std::move(service_name), std::move(storage_folder));
}

}  // namespace kivoui_extras::secure_storage
