/*
 * Sends requests over one socket and hands each reply to the caller that waits for it.
 * `send_request` puts a promise into the `pending` table under the request id and writes the
 * frame; the reader thread takes frames off the socket, finds the promise by id and fulfils it.
 * `mutex` covers the table and the end flag, `write_mutex` covers the socket's sending side. When
 * reading ends, the reader fails what is still pending, and later requests are refused at once.
 */
#include "app_services/ipc/client.h"

#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <thread>

#include "app_services/ipc/transport.h"
#include "log.h"

namespace kivo::app_services::ipc {
namespace {

auto logger() { return kivo::log::get("ipc::client"); }

// Compares the raw bytes, which gives ids the ordering a std::map key needs.
struct UuidLess {
  bool operator()(const Uuid& a, const Uuid& b) const { return a.bytes < b.bytes; }
};

}  // namespace

std::string ClientError::debug() const {
  switch (kind) {
    case Kind::Connect: return "Connect(" + detail + ")";
    case Kind::Send: return "Send";
    case Kind::ReceiverClosed: return "ReceiverClosed";
    case Kind::NoReply: return "NoReply";
    case Kind::Remote: return "Remote(" + detail + ")";
  }
  return {};
}

// The reader thread lives as long as the connection; the last `Client` handle shuts the socket
// down, which ends it.
struct Client::State {
  int fd = -1;
  std::mutex mutex;
  std::map<Uuid, std::promise<Reply>, UuidLess> pending;  // guarded by `mutex`
  bool reader_ended = false;                               // guarded by `mutex`
  std::mutex write_mutex;
  std::thread reader;

  ~State() {
    ::shutdown(fd, SHUT_RDWR);
    // The thread works on this object through a raw pointer, so it must be finished before the
    // members go. Closing comes after the join, because a closed descriptor number can be reused
    // while the reader still reads from it.
    if (reader.joinable()) reader.join();
    ::close(fd);
  }

  void read_loop() {
    for (;;) {
      auto frame = read_frame(fd);
      if (!frame) break;
      auto response = decode_response(*frame);
      if (!response) {
        logger()->warn("Error occurred while receiving message: Serialization({})", response.error());
        // The bad frame was read in full, so the stream stands at the next frame and reading can
        // go on. A failure of `read_frame` leaves no such boundary and ends the loop.
        continue;
      }
      const Uuid& id = std::visit([](const auto& r) -> const Uuid& { return r.request_id; }, *response);
      std::unique_lock lock(mutex);
      auto found = pending.find(id);
      if (found == pending.end()) {
        lock.unlock();
        logger()->warn("Received unexpected message with id {}.", id.hyphenated());
        continue;
      }
      // Taken out of the table before it is fulfilled, so a second reply with the same id lands in
      // the warning above, and the lock is not held while the waiting caller wakes.
      auto promise = std::move(found->second);
      pending.erase(found);
      lock.unlock();
      if (auto* success = std::get_if<ResponseSuccess>(&*response)) {
        promise.set_value(std::move(success->bytes));
      } else {
        promise.set_value(std::unexpected(ClientError{ClientError::Kind::Remote, std::get<ResponseError>(*response).error_message}));
      }
    }
    std::map<Uuid, std::promise<Reply>, UuidLess> orphans;
    {
      std::lock_guard lock(mutex);
      // Set in the same lock scope as the swap. A request is thus either in `orphans` and gets
      // `NoReply`, or sees the flag and gets `ReceiverClosed`; none is left waiting in the table.
      reader_ended = true;
      orphans.swap(pending);
    }
    for (auto& [id, promise] : orphans) promise.set_value(std::unexpected(ClientError{ClientError::Kind::NoReply, {}}));
  }
};

std::expected<Client, ClientError> Client::connect(const std::string& name) { return connect_at(socket_path(name)); }

std::expected<Client, ClientError> Client::connect_at(const std::filesystem::path& path) {
  auto fd = connect_to(path);
  if (!fd) return std::unexpected(ClientError{ClientError::Kind::Connect, fd.error().message()});
  auto state = std::make_shared<State>();
  state->fd = *fd;
  // The thread gets a raw pointer on purpose: a shared one would keep `State` alive, and the
  // destructor that stops the thread would not run.
  state->reader = std::thread([raw = state.get()] { raw->read_loop(); });
  return Client(std::move(state));
}

// The id must differ from those still pending: a repeated id replaces the earlier promise, whose
// future then reports a broken promise.
std::future<Reply> Client::send_request(Request request) const {
  std::promise<Reply> promise;
  auto future = promise.get_future();
  {
    std::lock_guard lock(state_->mutex);
    if (state_->reader_ended) {
      promise.set_value(std::unexpected(ClientError{ClientError::Kind::ReceiverClosed, {}}));
      return future;
    }
    // Registered before the frame is written, so an immediate reply always finds its caller.
    state_->pending.insert_or_assign(request.id, std::move(promise));
  }
  // A frame may need several sends, so writers take turns to keep frames whole. This is not
  // `mutex`, so the reader can still deliver replies while a write blocks.
  std::lock_guard write_lock(state_->write_mutex);
  if (!write_frame(state_->fd, encode(request))) {
    std::lock_guard lock(state_->mutex);
    // Looked up again because the reader may have answered this request meanwhile; fulfilling a
    // promise twice throws.
    auto found = state_->pending.find(request.id);
    if (found != state_->pending.end()) {
      found->second.set_value(std::unexpected(ClientError{ClientError::Kind::Send, {}}));
      state_->pending.erase(found);
    }
  }
  return future;
}

std::future<Reply> Client::call(std::string service_id, Bytes payload) const {
  return send_request(Request{Uuid::random_v4(), std::move(service_id), std::move(payload)});
}

}  // namespace kivo::app_services::ipc
