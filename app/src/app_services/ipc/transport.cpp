/*
 * Opens both ends of the Unix-domain socket and decides who may talk over it. Listening and
 * connecting share the same address building and the same raw connect; the listening side uses
 * that connect as a probe for a live server before it replaces the socket file. Descriptors are
 * returned as plain ints that the caller must close, and the failure paths here close what they
 * opened.
 */
#include "app_services/ipc/transport.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "paths/paths.h"

namespace kivo::app_services::ipc {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

std::expected<sockaddr_un, std::error_code> address_of(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  // The terminating NUL must fit too. With the 108-byte `sun_path` of Linux, a path of 107 bytes
  // passes and one of 108 is refused instead of being cut short.
  if (text.size() >= sizeof address.sun_path) return std::unexpected(std::make_error_code(std::errc::filename_too_long));
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

std::expected<int, std::error_code> connect_raw(const sockaddr_un& address) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(last_error());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // Saved first, because `close` may overwrite `errno`.
    auto error = last_error();
    ::close(fd);
    return std::unexpected(error);
  }
  return fd;
}

}  // namespace

std::filesystem::path socket_path(const std::string& name) {
  std::filesystem::path folder;
  if (auto dirs = kivo_core::paths::project_dirs()) folder = dirs->runtime_dir.value_or(dirs->cache_dir);
  return folder / (name + ".sock");
}

bool peer_is_same_user(int fd) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // The kernel supplies these credentials, not the peer's messages. A failed lookup counts as
  // another user.
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == ::getuid();
}

std::expected<int, std::error_code> listen_on(const std::filesystem::path& path) {
  auto address = address_of(path);
  if (!address) return std::unexpected(address.error());
  std::error_code error;
  // Only a folder made here is ours to close to other users: the socket may sit in a shared one.
  if (std::filesystem::create_directories(path.parent_path(), error)) ::chmod(path.parent_path().c_str(), 0700);
  if (error) return std::unexpected(error);
  // A successful connect proves that a process is listening, which the mere existence of the file
  // does not.
  if (auto live = connect_raw(*address)) {
    ::close(*live);
    return std::unexpected(std::make_error_code(std::errc::address_in_use));
  }
  // Nobody answers on it: what is left is the socket of a process that ended without removing it.
  ::unlink(path.c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(last_error());
  // The order matters: `bind` creates the file, `chmod` narrows its mode, and connects are refused
  // until `listen`, so no client gets in under the wider mode.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 || ::chmod(path.c_str(), 0600) != 0 ||
      ::listen(fd, 16) != 0) {
    auto failed = last_error();
    ::close(fd);
    return std::unexpected(failed);
  }
  return fd;
}

std::expected<int, std::error_code> connect_to(const std::filesystem::path& path) {
  auto address = address_of(path);
  if (!address) return std::unexpected(address.error());
  auto fd = connect_raw(*address);
  if (!fd) return fd;
  // The path does not tell who listens on it, so the client checks the server's user before it
  // sends anything.
  if (!peer_is_same_user(*fd)) {
    ::close(*fd);
    return std::unexpected(std::make_error_code(std::errc::permission_denied));
  }
  return fd;
}

}  // namespace kivo::app_services::ipc
