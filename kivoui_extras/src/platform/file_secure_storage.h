// Secrets in files: each entry is the file `service`-`key` in the storage folder, holding a
// random nonce and the value sealed with libsodium's secretbox under a per-user key. The key
// lives in `service`.key in the same folder, mode 0600, created on first use; a key file that
// others could read, or that another user owns, is refused.
//
// An entry is read only from a regular file of at most 1 MiB, opened without following a link
// or waiting on a FIFO; anything else there is logged and its read fails with the io kind.
// A value too large for that is refused when written.
//
// An entry that fails to authenticate (tampered, or sealed under another key) is logged by name
// and never shown; its read fails with the unknown kind.
#pragma once

#include "secure_storage/secure_storage.h"

namespace kivoui_extras::platform {

class FileSecureStorage final : public secure_storage::SecureStorage {
 public:
  FileSecureStorage(std::string service_name, std::filesystem::path storage_folder);

  std::expected<void, secure_storage::Error> write(std::string_view key, std::string_view value) override;
  std::expected<std::string, secure_storage::Error> read(std::string_view key) override;
  std::expected<void, secure_storage::Error> remove(std::string_view key) override;

  std::filesystem::path entry_path(std::string_view key) const;
  std::filesystem::path key_path() const;

 private:
  std::string service_name_;
  std::filesystem::path storage_folder_;
};

}  // namespace kivoui_extras::platform
