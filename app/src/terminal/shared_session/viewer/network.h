// A viewer's websocket to the session-sharing server, for callers outside the UI framework: it
// sends the join, then decodes every text message the server sends on a thread of its own and
// posts the decoded message to a channel. (A pane's viewer uses `ViewerNetwork`.)
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "sync/channel.h"
#include "terminal/shared_session/protocol/viewer_messages.h"

namespace kivo::terminal::shared_session::viewer {

// What the connection's thread posts: a decoded message, or the end of the connection.
struct ConnectionClosed {
  std::string reason;
};
using ConnectionEvent = std::variant<protocol::ViewerDownstreamMessage, ConnectionClosed>;

class ViewerConnection {
 public:
  // Opens `url` (wss anywhere, ws only on loopback), sends `join` and starts reading. Fails with
  // the reason as text; the join's token is never part of it.
  static std::expected<std::unique_ptr<ViewerConnection>, std::string> open(
      const std::string& url, const protocol::viewer_upstream::Initialize& join, sync::Sender<ConnectionEvent> events);

  ~ViewerConnection();
  ViewerConnection(const ViewerConnection&) = delete;
  ViewerConnection& operator=(const ViewerConnection&) = delete;

  // Queues one message; false once the connection has ended.
  bool send(const protocol::ViewerUpstreamMessage& message);
  void close();

  class Transport;

 private:
  explicit ViewerConnection(std::shared_ptr<Transport> transport) : transport_(std::move(transport)) {}
  std::shared_ptr<Transport> transport_;
};

}  // namespace kivo::terminal::shared_session::viewer
