/*
 * Runs the listening side of the local IPC: a builder binds the socket and fills a `State`, whose
 * accept thread then starts one thread per connection. Each connection thread reads a frame,
 * decodes it, looks up the handler by service id and writes the answer before it reads the next
 * frame. The service map is complete before the first thread starts and is only read afterwards,
 * so it needs no lock; `mutex` covers the connection list and the stop flag. Shutdown runs in a
 * fixed order: the accept thread first, then the connections, then the descriptors and the socket
 * file.
 */
#include "app_services/ipc/server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <list>
#include <mutex>
#include <thread>

#include "app_services/ipc/transport.h"
#include "log.h"

namespace kivo::app_services::ipc {
namespace {

auto logger() { return kivo::log::get("ipc::server"); }

}  // namespace

struct Server::State {
  std::filesystem::path path;
  std::map<std::string, Service, std::less<>> services;
  int listen_fd = -1;
  // An eventfd that the destructor writes to; it makes a `poll` without a timeout return.
  int stop_fd = -1;
  std::thread accept_thread;
  std::mutex mutex;
  struct Connection {
    int fd;
    std::thread thread;
  };
  std::list<Connection> connections;  // guarded by `mutex`
  bool stopping = false;              // guarded by `mutex`

  void accept_loop();
  void serve(int fd);
};

void Server::State::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      logger()->warn("Could not establish connection with client: AcceptConnection({})", std::strerror(errno));
      continue;
    }
    // Tested before the accept, so a stop request wins over a client that is waiting at the same
    // moment.
    if (fds[1].revents != 0) return;
    int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // These three mean a signal, nothing left to accept, or a client that gave up while queued:
      // normal events, retried without a log line.
      if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
        logger()->warn("Could not establish connection with client: AcceptConnection({})", std::strerror(errno));
      }
      continue;
    }
    if (!peer_is_same_user(fd)) {
      logger()->warn("Refused a connection from a process of another user");
      ::close(fd);
      continue;
    }
    // Held until the thread is stored, so an entry is never seen in the list without its thread.
    std::lock_guard lock(mutex);
    if (stopping) {
      ::close(fd);
      return;
    }
    auto& connection = connections.emplace_back(Connection{fd, {}});
    connection.thread = std::thread([this, fd] { serve(fd); });
  }
}

void Server::State::serve(int fd) {
  for (;;) {
    auto frame = read_frame(fd);
    if (!frame) {
      if (frame.error().kind == ProtocolError::Kind::TooLong) {
        logger()->warn("Closed a connection whose frame is longer than {} bytes", max_frame_length);
      } else {
        logger()->warn("IPC server disconnected unexpectedly.");
      }
      // Both failures end the connection: without a complete frame there is no known place where
      // the next length starts.
      break;
    }
    auto request = decode_request(*frame);
    if (!request) {
      logger()->warn("Failed to deserialize request: {}", request.error());
      // The bad frame was read whole, so the stream stands at the next length and the connection
      // can go on.
      continue;
    }
    Response response;
    auto found = services.find(request->service_id);
    if (found == services.end()) {
      response = ResponseError{request->id, "No such service (ID: " + request->service_id + ")"};
    } else if (auto reply = found->second(request->bytes)) {
      response = ResponseSuccess{request->id, request->service_id, std::move(*reply)};
    } else {
      response = ResponseError{request->id, reply.error()};
    }
    if (!write_frame(fd, encode(response))) break;
  }
  // The fd stays open until the server is dropped, so a number reused meanwhile is never shut down.
  ::shutdown(fd, SHUT_RDWR);
}

std::string ServerError::display() const { return "Failed to initialize server: Io(" + error.message() + ")"; }

Server::Server(std::shared_ptr<State> state) : state_(std::move(state)) {}

Server::~Server() {
  std::uint64_t one = 1;
  (void)!::write(state_->stop_fd, &one, sizeof one);
  // Joined before the list is taken: after this no connection can be added behind the swap.
  if (state_->accept_thread.joinable()) state_->accept_thread.join();
  std::list<State::Connection> connections;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    connections.swap(state_->connections);
  }
  // All sockets are shut down before the first join, which wakes threads blocked in a read. A
  // handler that is already running finishes first, so destruction can wait for it.
  for (auto& connection : connections) ::shutdown(connection.fd, SHUT_RDWR);
  for (auto& connection : connections) {
    connection.thread.join();
    ::close(connection.fd);
  }
  ::close(state_->listen_fd);
  ::close(state_->stop_fd);
  ::unlink(state_->path.c_str());
}

const std::filesystem::path& Server::path() const { return state_->path; }

ServerBuilder& ServerBuilder::with_service(std::string service_id, Service service) {
  services_.insert_or_assign(std::move(service_id), std::move(service));
  return *this;
}

std::expected<std::unique_ptr<Server>, ServerError> ServerBuilder::start() { return start_at(socket_path(name_)); }

std::expected<std::unique_ptr<Server>, ServerError> ServerBuilder::start_at(std::filesystem::path path) {
  auto listening = listen_on(path);
  if (!listening) return std::unexpected(ServerError{listening.error()});
  auto state = std::make_shared<Server::State>();
  state->path = std::move(path);
  // Moves the services out of the builder, which is therefore good for one start.
  state->services = std::move(services_);
  state->listen_fd = *listening;
  state->stop_fd = ::eventfd(0, EFD_CLOEXEC);
  if (state->stop_fd < 0) {
    ::close(state->listen_fd);
    return std::unexpected(ServerError{{errno, std::generic_category()}});
  }
  // A raw pointer is enough, because `~Server` joins this thread before it releases the state.
  state->accept_thread = std::thread([raw = state.get()] { raw->accept_loop(); });
  return std::unique_ptr<Server>(new Server(std::move(state)));
}

}  // namespace kivo::app_services::ipc
