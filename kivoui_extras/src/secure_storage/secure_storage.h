// The per-user store of secrets (credentials), one entry per key.
//
// Backed by the desktop's Secret Service when one answers, else by files encrypted with a
// per-user key. A secret is never written, logged or shown in the clear. Implementations have
// no lock of their own: two writers of one key race, and the last complete write wins.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace kivoui_extras::secure_storage {

struct Error {
  enum class Kind { decoding, io, unknown };
  Kind kind;
  std::error_code code;  // the file-system error (io) or the system's error code (unknown)

  // "failed to decode UTF-8 string from bytes", "i/o error" or "unknown error".
  std::string_view display_text() const;
};

class SecureStorage {
 public:
  virtual ~SecureStorage() = default;

  virtual std::expected<void, Error> write(std::string_view key, std::string_view value) = 0;
  // A key never written gives the io kind.
  virtual std::expected<std::string, Error> read(std::string_view key) = 0;
  // A key never written gives the io kind.
  virtual std::expected<void, Error> remove(std::string_view key) = 0;
};

// The Secret Service when a session bus and a keyring answer, else encrypted entry files named
// `service_name`, "-" and the key inside `storage_folder`.
std::unique_ptr<SecureStorage> create(std::string service_name, std::filesystem::path storage_folder);

// Whether a key may name an entry: no "/", NUL or "..", so it stays one file name in the folder.
bool is_valid_entry_name(std::string_view key);

}  // namespace kivoui_extras::secure_storage
