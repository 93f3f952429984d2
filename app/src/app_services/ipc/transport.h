// The local transport of the IPC library: Unix-domain stream sockets.
//
// A server name maps to "<name>.sock" in the channel's runtime folder ($XDG_RUNTIME_DIR/kivo/<app>,
// else the cache folder), created with mode 0700; the socket itself is made 0600. Both ends check
// the peer's uid with SO_PEERCRED and refuse any other user.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace kivo::app_services::ipc {

std::filesystem::path socket_path(const std::string& name);

// The socket is bound and listening. A live server under the same name makes this fail with
// EADDRINUSE; a socket file nobody serves (left by a killed process) is removed first.
std::expected<int, std::error_code> listen_on(const std::filesystem::path& path);
// Connected, and the peer is a process of this user.
std::expected<int, std::error_code> connect_to(const std::filesystem::path& path);
// True when the peer of a connected socket runs as this process's user.
bool peer_is_same_user(int fd);

}  // namespace kivo::app_services::ipc
