/*
 * Seals each value under a key kept on disk and stores it as one file of nonce, authentication tag
 * and ciphertext. A write checks the name, loads or creates the key, seals the value and replaces
 * the entry file. A read fetches the entry before the key and never creates a key, so only writing
 * brings the key file into being. No key or value is cached between calls: the key is loaded again
 * for each operation that needs it and wiped on return.
 */
#include "platform/file_secure_storage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <mutex>

#include <sodium.h>

#include "log.h"
#include "text/utf8.h"
#include "platform/atomic_file.h"

namespace kivoui_extras::platform {
namespace {

using secure_storage::Error;

constexpr const char* log_target = "kivoui_extras::secure_storage";

// Keeps the errno in the code, which is how load_or_create_key tells an absent key file (ENOENT)
// from other failures.
Error io_error(int code) { return {Error::Kind::io, {code, std::system_category()}}; }
Error unknown_error(int code) { return {Error::Kind::unknown, {code, std::system_category()}}; }

// The secret key, wiped when it goes out of scope.
struct Key {
  std::array<unsigned char, crypto_secretbox_KEYBYTES> bytes{};
  // sodium_memzero is used because a plain memset just before the object dies may be optimised
  // away.
  ~Key() { sodium_memzero(bytes.data(), bytes.size()); }
};

bool sodium_ready() {
  // sodium_init gives 0 the first time, 1 when already initialised and -1 on failure, hence the
  // test for >= 0. The static runs it once, even with several threads, and a failure is remembered
  // too.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Far above any credential; bounds what a planted entry can make a read allocate.
constexpr std::size_t entry_size_limit = 1 << 20;
// What sealing adds to a value: the nonce in front, the authentication tag.
constexpr std::size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;

// An entry's sealed bytes. Not through a link, not waiting on a FIFO or device, only a regular
// file, and no more than the size limit even if the file grows while it is read.
std::expected<std::string, int> read_entry(const std::filesystem::path& path) {
  // O_NOFOLLOW applies to the last path component only; a link there makes the open fail with
  // ELOOP.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::unexpected(errno);
  // Takes the code by value, so errno is read before close can change it.
  auto fail = [&](int code) -> std::expected<std::string, int> {
    ::close(fd);
    return std::unexpected(code);
  };
  struct stat info;
  // The checks use the open descriptor, not the path, so the file examined is the file read even
  // if the name is replaced meanwhile.
  if (::fstat(fd, &info) != 0) return fail(errno);
  if (!S_ISREG(info.st_mode)) {
    kivo::log::get(log_target)->error("secure storage entry {} is not a regular file; refusing it", path.string());
    return fail(EINVAL);
  }
  auto too_large = [&]() {
    kivo::log::get(log_target)->error("secure storage entry {} is larger than {} bytes; refusing it", path.string(),
                                      entry_size_limit);
    return fail(EFBIG);
  };
  if (static_cast<std::uintmax_t>(info.st_size) > entry_size_limit) return too_large();
  std::string content;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    // Counts the bytes really read, since st_size is only a snapshot. Exactly 1048576 bytes pass;
    // one more is refused.
    if (content.size() + static_cast<std::size_t>(got) > entry_size_limit) return too_large();
    content.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return content;
}

std::expected<void, Error> load_key(const std::filesystem::path& path, Key& key) {
  // O_NONBLOCK: a FIFO under the key's name must not hang every read and write.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::unexpected(io_error(errno));
  struct stat info;
  // The order matters: info is meaningful only once fstat has succeeded. The mask 077 covers group
  // and others, so mode 0600 passes while 0640 leaves 040 and is refused.
  bool private_to_user = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                         info.st_uid == ::geteuid() && (info.st_mode & 077) == 0 &&
                         info.st_size == static_cast<off_t>(key.bytes.size());
  ssize_t got = private_to_user ? ::read(fd, key.bytes.data(), key.bytes.size()) : -1;
  ::close(fd);
  if (!private_to_user) {
    kivo::log::get(log_target)
        ->error("secure storage key file {} is not a private file of this user; refusing it", path.string());
    // The unknown kind keeps load_or_create_key from taking a refused key file for an absent one.
    return std::unexpected(unknown_error(EPERM));
  }
  if (got != static_cast<ssize_t>(key.bytes.size())) return std::unexpected(io_error(EIO));
  return {};
}

// Creates the key file once: written whole under a temporary name, then linked into place, so a
// concurrent creator's key is never overwritten or read half-written.
std::expected<void, Error> create_key(const std::filesystem::path& path, Key& key) {
  randombytes_buf(key.bytes.data(), key.bytes.size());
  std::string_view content(reinterpret_cast<const char*>(key.bytes.data()), key.bytes.size());
  auto temporary = path;
  // The process id keeps two processes from sharing a temporary name. The file stays in the key's
  // folder because a hard link cannot cross file systems.
  temporary += ".new-" + std::to_string(::getpid());
  auto written = write_file_atomically(temporary, content, 0600, 0700);
  if (!written) return std::unexpected(io_error(written.error().value()));
  // link fails with EEXIST when the name is taken, where rename would replace the other creator's
  // key.
  int linked = ::link(temporary.c_str(), path.c_str());
  // Saved at once, because the unlink below may change errno.
  int link_error = errno;
  ::unlink(temporary.c_str());
  if (linked != 0 && link_error != EEXIST) return std::unexpected(io_error(link_error));
  // Reads back whichever key won the name. After EEXIST this replaces the bytes generated above,
  // so both creators seal with the same key.
  return load_key(path, key);
}

std::expected<void, Error> load_or_create_key(const std::filesystem::path& path, Key& key) {
  auto loaded = load_key(path, key);
  // Only an absent key file leads to creation. A key that is present but refused or unreadable is
  // an error, since a new key could not open entries already sealed.
  if (loaded || loaded.error().kind != Error::Kind::io || loaded.error().code.value() != ENOENT) {
    return loaded;
  }
  return create_key(path, key);
}

}  // namespace

FileSecureStorage::FileSecureStorage(std::string service_name, std::filesystem::path storage_folder)
    : service_name_(std::move(service_name)), storage_folder_(std::move(storage_folder)) {}

std::filesystem::path FileSecureStorage::entry_path(std::string_view key) const {
  // Does not check the key; write, read and remove do so before calling. Service "app" and key
  // "token" give "app-token", which cannot collide with "app.key" because the character after the
  // service name differs.
  return storage_folder_ / (service_name_ + "-" + std::string(key));
}

std::filesystem::path FileSecureStorage::key_path() const {
  return storage_folder_ / (service_name_ + ".key");
}

std::expected<void, Error> FileSecureStorage::write(std::string_view key, std::string_view value) {
  if (!secure_storage::is_valid_entry_name(key)) return std::unexpected(io_error(EINVAL));
  if (!sodium_ready()) return std::unexpected(unknown_error(ENOSYS));
  // What could not be read back is not stored.
  if (value.size() > entry_size_limit - overhead) return std::unexpected(io_error(EFBIG));
  Key secret_key;
  if (auto ready = load_or_create_key(key_path(), secret_key); !ready) return std::unexpected(ready.error());

  // The overhead is 24 + 16 = 40 bytes, so a 5-byte value gives a 45-byte entry and an empty value
  // one of 40.
  std::string sealed(overhead + value.size(), '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
  // Each write needs a fresh nonce: reusing one under the same key would break secretbox's
  // secrecy. It is stored unencrypted because opening needs it.
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(value.data()), value.size(), nonce,
                        secret_key.bytes.data());
  auto written = write_file_atomically(entry_path(key), sealed, 0600, 0700, ExistingMode::reset);
  if (!written) return std::unexpected(io_error(written.error().value()));
  return {};
}

std::expected<std::string, Error> FileSecureStorage::read(std::string_view key) {
  if (!secure_storage::is_valid_entry_name(key)) return std::unexpected(io_error(EINVAL));
  // Coming before the key is loaded, this reports a missing entry as ENOENT whether or not a key
  // file exists.
  auto sealed = read_entry(entry_path(key));
  if (!sealed) return std::unexpected(io_error(sealed.error()));
  if (!sodium_ready()) return std::unexpected(unknown_error(ENOSYS));
  Key secret_key;
  if (auto loaded = load_key(key_path(), secret_key); !loaded) {
    // Entries without their key cannot be opened; they read as missing.
    return std::unexpected(loaded.error());
  }

  auto reject = [&]() -> std::expected<std::string, Error> {
    kivo::log::get(log_target)
        ->error("secure storage entry \"{}\" failed to decrypt; treating it as absent", std::string(key));
    return std::unexpected(unknown_error(EBADMSG));
  };
  // Guards the unsigned subtraction below: a 39-byte entry would wrap around to a huge size
  // instead of giving -1.
  if (sealed->size() < overhead) return reject();
  std::string value(sealed->size() - overhead, '\0');
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed->data());
  // The length passed leaves out the nonce but includes the tag, which secretbox checks before it
  // decrypts.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(value.data()),
                                 nonce + crypto_secretbox_NONCEBYTES,
                                 sealed->size() - crypto_secretbox_NONCEBYTES, nonce,
                                 secret_key.bytes.data()) != 0) {
    return reject();
  }
  // Possible even for an intact entry, because write accepts any bytes.
  if (!kivo::text::is_valid_utf8(value)) {
    sodium_memzero(value.data(), value.size());
    return std::unexpected(Error{Error::Kind::decoding, std::make_error_code(std::errc::illegal_byte_sequence)});
  }
  return value;
}

std::expected<void, Error> FileSecureStorage::remove(std::string_view key) {
  if (!secure_storage::is_valid_entry_name(key)) return std::unexpected(io_error(EINVAL));
  // Needs neither libsodium nor the key, so entries can be removed after the key file is lost. The
  // key file itself stays.
  if (::unlink(entry_path(key).c_str()) != 0) return std::unexpected(io_error(errno));
  return {};
}

}  // namespace kivoui_extras::platform
