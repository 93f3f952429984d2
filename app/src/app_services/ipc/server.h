// The IPC server: accepts connections of this user's processes and routes each request to the
// service registered under its service id.
//
// One accept thread and one thread per connection; a connection's requests are served one after
// another, in arrival order. Handlers run on those threads and must not touch UI state. Dropping
// the `Server` stops accepting, closes every connection, joins the threads and removes the socket.
// Log target "ipc::server"; every message is a warning.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <system_error>

#include "app_services/ipc/protocol.h"

namespace kivo::app_services::ipc {

// Answers the reply bytes, or an error text sent back as a `ResponseError`.
using Service = std::function<std::expected<Bytes, std::string>(std::span<const std::uint8_t> request)>;

struct ServerError {
  std::error_code error;
  // "Failed to initialize server: Io(...)".
  std::string display() const;
};

class Server {
 public:
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  const std::filesystem::path& path() const;

 private:
  friend class ServerBuilder;
  struct State;
  explicit Server(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

class ServerBuilder {
 public:
  explicit ServerBuilder(std::string name) : name_(std::move(name)) {}
  // A second service under the same id replaces the first.
  ServerBuilder& with_service(std::string service_id, Service service);
  // Binds before returning; everything else runs on the server's threads.
  std::expected<std::unique_ptr<Server>, ServerError> start();
  // For tests: a socket at a path of the caller's choosing.
  std::expected<std::unique_ptr<Server>, ServerError> start_at(std::filesystem::path path);

 private:
  std::string name_;
  std::map<std::string, Service, std::less<>> services_;
};

}  // namespace kivo::app_services::ipc
