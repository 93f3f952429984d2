// The client side of a websocket: open one to a ws or wss URL, then split it into a sending half
// and a receiving half that two threads may drive at once. Knows nothing of what is carried.
//
// Each open connection runs its socket on a thread of its own; every operation on the socket is
// posted there, so reads and writes never touch the stream at the same time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "sync/channel.h"

namespace kivo::websocket {

struct CloseFrame {
  std::uint16_t code = 1000;
  std::string reason = {};
};

namespace message {
struct Text {
  std::string text = {};
};
struct Binary {
  std::string bytes = {};
};
struct Ping {
  std::string data = {};
};
struct Pong {
  std::string data = {};
};
struct Close {
  std::optional<CloseFrame> frame = {};
};
}  // namespace message
using WebSocketMessage = std::variant<message::Text, message::Binary, message::Ping, message::Pong, message::Close>;

// A failure: what went wrong, and the lower layer's own text when there is one.
struct Error {
  std::string text = {};
  std::string cause = {};
  std::string display() const { return cause.empty() ? text : text + ": " + cause; }
};

// What the receiving half yields: a message, or a failure of the transport (after which the
// stream ends).
using ReceivedItem = std::variant<WebSocketMessage, Error>;

struct ConnectOptions {
  // The subprotocol to ask for; none sends no such header.
  std::optional<std::string> protocol = {};
  // For the whole of resolving, connecting and both handshakes.
  std::chrono::milliseconds timeout{10'000};
  // A larger incoming message ends the connection.
  std::size_t max_message_bytes = 64u << 20;
  // Set from another thread to abandon a connect under way; what it opened is closed.
  std::shared_ptr<std::atomic<bool>> cancelled = {};
  // Incoming items wait here until the reader takes them; reading pauses while it is full.
  std::size_t receive_capacity = 1024;
};

// The pieces of a websocket URL, as the opening handshake uses them.
struct ParsedUrl {
  std::string scheme = {};
  std::string host = {};     // without brackets for an IPv6 literal
  std::string host_header = {};  // the authority without any user information
  std::optional<std::uint16_t> port = {};
  std::string target = {};   // path and query, "/" at least
};
std::expected<ParsedUrl, Error> parse_url(std::string_view url);

// The process's TLS client set-up: the system's root certificates, read once.
class TlsConfig;
std::expected<std::shared_ptr<TlsConfig>, Error> tls_client_config();

class Connection;
class WebSocketSender;
class WebSocketReceiver;

class WebSocket {
 public:
  WebSocket(WebSocket&&) noexcept = default;
  WebSocket& operator=(WebSocket&&) noexcept = default;
  ~WebSocket();
  std::pair<WebSocketSender, WebSocketReceiver> split() &&;

 private:
  friend std::expected<WebSocket, Error> connect(std::string url, const ConnectOptions& options);
  explicit WebSocket(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
  std::shared_ptr<Connection> connection_;
};

// Blocks the calling thread (never the UI thread) until the connection is open or has failed.
// "ws" is refused unless every address the host resolves to is a loopback address: only TLS
// leaves the machine. Every resolved address is tried in order.
std::expected<WebSocket, Error> connect(std::string url, const ConnectOptions& options = {});

class WebSocketSender {
 public:
  WebSocketSender(WebSocketSender&&) noexcept = default;
  WebSocketSender& operator=(WebSocketSender&&) noexcept = default;
  ~WebSocketSender();
  // Waits until the message is written (at most `timeout`; then the connection is ended).
  std::expected<void, Error> send(WebSocketMessage message,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Sends a Close message and waits for it to be written.
  std::expected<void, Error> close(std::optional<CloseFrame> frame = CloseFrame{},
                                   std::chrono::milliseconds timeout = std::chrono::seconds(5));

 private:
  friend class WebSocket;
  explicit WebSocketSender(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
  std::shared_ptr<Connection> connection_;
};

class WebSocketReceiver {
 public:
  WebSocketReceiver(WebSocketReceiver&&) noexcept = default;
  WebSocketReceiver& operator=(WebSocketReceiver&&) noexcept = default;
  ~WebSocketReceiver();
  // The incoming items; the channel closes when the connection has ended. Reading starts at the
  // first call; later calls give nothing.
  kivo::sync::Receiver<ReceivedItem> stream();
  // Ends the connection at once, without a closing handshake (a connection given up on).
  void abort();

 private:
  friend class WebSocket;
  explicit WebSocketReceiver(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
  std::shared_ptr<Connection> connection_;
};

}  // namespace kivo::websocket
