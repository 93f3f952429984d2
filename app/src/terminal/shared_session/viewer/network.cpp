/*
 * Connects a viewer to the session server and runs the socket as two independent halves. Outgoing
 * messages are encoded and queued for a send loop, while a reader thread decodes incoming text and
 * passes it on as connection events. The ended flag links the two: the reader sets it when the
 * stream finishes, after which send refuses and close stops waiting.
 */
#include "terminal/shared_session/viewer/network.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "log.h"
#include "terminal/shared_session/network/send_loop.h"
#include "terminal/shared_session/network/websocket.h"
#include "terminal/shared_session/server_urls.h"

namespace kivo::terminal::shared_session::viewer {
namespace {

constexpr std::string_view log_target = "kivo::terminal::shared_session::viewer::network";
// No single message of the protocol comes near this; a larger one ends the connection.
constexpr std::size_t kMaxMessageBytes = 512u << 20;

const network::SendLoopTexts kSendTexts{
    log_target,
    "Closing websocket to session sharing server as viewer",
    "Failed to close session sharing websocket due to ",
    "Failed to send message over shared session websocket: ",
    "",
};

}  // namespace

// The connection's two halves: the writer owns the sending one, a reader thread drains the other.
class ViewerConnection::Transport {
 public:
  std::optional<kivo::websocket::WebSocketReceiver> receiver;
  std::optional<sync::Sender<std::string>> ws_proxy;
  std::thread reader;
  // Written by the reader thread and read by send and close on other threads, hence atomic.
  std::atomic<bool> ended{false};
};

std::expected<std::unique_ptr<ViewerConnection>, std::string> ViewerConnection::open(
    const std::string& url, const protocol::viewer_upstream::Initialize& join, sync::Sender<ConnectionEvent> events) {
  if (!is_allowed_server_url(url)) return std::unexpected(std::string("session-sharing server must be wss"));
  kivo::websocket::ConnectOptions options;
  options.max_message_bytes = kMaxMessageBytes;
  auto socket = kivo::websocket::connect(url, options);
  if (!socket) return std::unexpected("Failed to connect: " + socket.error().display());
  auto [sender, receiver] = std::move(*socket).split();
  // The join message is queued before the send loop starts and before anyone else can reach the
  // queue, so it is the first message to go out.
  auto [tx, rx] = sync::bounded<std::string>(network::ws_proxy_capacity);
  (void)tx.try_send(protocol::encode(protocol::ViewerUpstreamMessage(join)));
  network::spawn_send_loop(std::move(rx), std::move(sender), kSendTexts);
  auto transport = std::make_shared<Transport>();
  // Taken before the receiver is moved into the transport, where it stays so that close can abort
  // it while the thread reads from the stream.
  auto stream = receiver.stream();
  transport->receiver.emplace(std::move(receiver));
  transport->ws_proxy.emplace(std::move(tx));
  transport->reader = std::thread([stream = std::move(stream), events = std::move(events), raw = transport.get()]() mutable {
    std::string reason = "closed";
    while (auto item = stream.recv()) {
      // An error does not leave the loop; it is remembered, and the stream's own end stops the
      // thread. With several errors the last one becomes the reported reason.
      if (const auto* error = std::get_if<kivo::websocket::Error>(&*item)) {
        reason = error->display();
        continue;
      }
      const auto* text = std::get_if<kivo::websocket::message::Text>(&std::get<kivo::websocket::WebSocketMessage>(*item));
      if (!text) {
        log::get(log_target)->warn("Got unexpected message from shared session viewer websocket");
        continue;
      }
      auto message = protocol::decode_viewer_downstream(text->text);
      if (message) (void)events.send(ConnectionEvent(std::move(*message)));
      else log::get(log_target)->warn("Got unexpected message from shared session viewer websocket: {}", message.error().text());
    }
    // Set before the closing event is sent, so whoever handles that event already finds send
    // returning false.
    raw->ended = true;
    (void)events.send(ConnectionEvent(ConnectionClosed{reason}));
  });
  return std::unique_ptr<ViewerConnection>(new ViewerConnection(std::move(transport)));
}

bool ViewerConnection::send(const protocol::ViewerUpstreamMessage& message) {
  if (!transport_ || transport_->ended || !transport_->ws_proxy) return false;
  // Uses try_send, so a full queue gives false at once instead of blocking the caller.
  return transport_->ws_proxy->try_send(protocol::encode(message)).has_value();
}

void ViewerConnection::close() {
  if (!transport_) return;
  // The writer sends the close; the server's answer ends the reader. A server that does not
  // answer soon has its socket closed.
  if (transport_->ws_proxy) transport_->ws_proxy->close();
  // Polls every 2 ms for at most about a second, during which the calling thread is blocked.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (!transport_->ended && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Comes before the join: a reader still blocked on the stream would otherwise keep the join
  // waiting.
  if (transport_->receiver) transport_->receiver->abort();
  if (transport_->reader.joinable()) {
    // A thread cannot join itself, so a close that runs on the reader thread detaches it instead.
    if (transport_->reader.get_id() == std::this_thread::get_id()) transport_->reader.detach();
    else transport_->reader.join();
  }
}

// After an explicit close this second call does not wait, because ended is set and the reader is
// no longer joinable.
ViewerConnection::~ViewerConnection() { close(); }

}  // namespace kivo::terminal::shared_session::viewer
