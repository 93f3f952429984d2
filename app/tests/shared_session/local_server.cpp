/*
 * Runs a websocket server on the loopback address in a background thread, with replies scripted by
 * the test. An accepted socket first has its HTTP upgrade request read for the target and
 * protocol, then finishes the handshake and enters a read loop that records incoming texts and
 * answers them through a handler. Actions from the test, such as sending or dropping, are posted
 * to the io_context, so the server thread carries them out. The lists that the test reads back are
 * shared between both threads under one mutex.
 */
#include "shared_session/local_server.h"

#include <deque>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

namespace kivo::terminal::shared_session::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

}  // namespace

struct Connection;

// The acceptor is built from io, so io has to come first.
struct LocalSessionServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  JoinHandler on_join;
  LocalSessionServer::MessageHandler on_message;
  // Held by the server thread when it adds to the lists and by the test thread when it copies them
  // out.
  mutable std::mutex mutex;
  // The position in this list is the connection's number. Entries stay after a drop, so numbers
  // given out earlier keep their meaning while the server lives.
  std::vector<std::shared_ptr<Connection>> all;
  std::vector<std::string> paths;
  std::vector<std::string> protocols;
  std::vector<std::string> received;
  // Holds the connections whose websocket handshake succeeded, and is emptied by
  // drop_connections().
  std::vector<std::shared_ptr<Connection>> connections;
  std::thread thread;
  void accept();
};

// One client's socket and its queue of outgoing texts. The pending reads and writes hold a
// shared_ptr to it, so it outlives its removal from the server's lists until they complete.
struct Connection : std::enable_shared_from_this<Connection> {
  Connection(tcp::socket socket, LocalSessionServer::Impl& server) : ws(std::move(socket)), server(server) {}
  websocket::stream<tcp::socket> ws;
  LocalSessionServer::Impl& server;
  beast::flat_buffer buffer;
  // The front text is the one being written and stays here until the write completes, because the
  // socket reads straight from it. Adding at the back of a deque does not move it.
  std::deque<std::string> writes;
  std::string path;
  std::size_t number = 0;
  bool joined = false;
  bool open = true;

  void read() {
    ws.async_read(buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->open = false;
        return;
      }
      std::string text = beast::buffers_to_string(self->buffer.data());
      // Without this the next message would be appended to the current one in the buffer.
      self->buffer.consume(self->buffer.size());
      {
        // The lock is released before the handler runs, so a handler may call received() or
        // paths() without deadlocking.
        std::lock_guard guard(self->server.mutex);
        self->server.received.push_back(text);
      }
      if (self->server.on_message) {
        for (auto& reply : self->server.on_message(self->number, self->path, text)) {
          // This reply closes the connection at once instead of being sent. Replies after it are
          // discarded, and the return skips the next read.
          if (reply == "<drop>") {
            self->drop();
            return;
          }
          self->send(std::move(reply));
        }
      } else if (!self->joined) {
        // Without a message handler, the first text is answered by on_join and later ones are just
        // recorded.
        self->joined = true;
        for (auto& reply : self->server.on_join(self->path, text)) self->send(std::move(reply));
      }
      self->read();
    });
  }
  // Closes the TCP socket with no websocket close frame, so the client sees a lost connection.
  void drop() {
    open = false;
    beast::error_code ignored;
    ws.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
    ws.next_layer().close(ignored);
  }
  void send(std::string text) {
    if (!open) return;
    writes.push_back(std::move(text));
    // The stream allows one asynchronous write at a time. A size of 1 means nothing was in flight;
    // a second text makes it 2 and waits until the first write's handler starts it.
    if (writes.size() == 1) write_next();
  }
  void write_next() {
    ws.text(true);
    ws.async_write(asio::buffer(writes.front()), [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->open = false;
        return;
      }
      self->writes.pop_front();
      if (!self->writes.empty()) self->write_next();
    });
  }
};

void LocalSessionServer::Impl::accept() {
  acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
    if (ec) return;
    auto connection = std::make_shared<Connection>(std::move(socket), *this);
    // The request target names the session; read it with the handshake.
    auto request = std::make_shared<beast::http::request<beast::http::string_body>>();
    auto buffer = std::make_shared<beast::flat_buffer>();
    // The handler captures request and buffer because both must live until the asynchronous read
    // completes.
    beast::http::async_read(connection->ws.next_layer(), *buffer, *request,
                            [this, connection, request, buffer](beast::error_code read_ec, std::size_t) {
                              if (read_ec) return;
                              connection->path = std::string(request->target());
                              {
                                std::lock_guard guard(mutex);
                                // Taken before the push, so the first connection gets number 0,
                                // its index in the list.
                                connection->number = all.size();
                                all.push_back(connection);
                                paths.push_back(connection->path);
                                protocols.push_back(std::string((*request)[beast::http::field::sec_websocket_protocol]));
                              }
                              // The upgrade request has already been read from the socket, so it
                              // is handed over here instead of being read again.
                              connection->ws.async_accept(*request, [this, connection](beast::error_code accept_ec) {
                                if (accept_ec) return;
                                {
                                  std::lock_guard guard(mutex);
                                  connections.push_back(connection);
                                }
                                connection->read();
                              });
                            });
    // Waits for the next client straight away, without holding it up for this one's handshake.
    accept();
  });
}

LocalSessionServer::LocalSessionServer(JoinHandler on_join) : impl_(std::make_shared<Impl>()) {
  impl_->on_join = std::move(on_join);
  // Port 0 lets the system pick a free port, which url() reads back.
  const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(endpoint.protocol());
  impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor.bind(endpoint);
  impl_->acceptor.listen();
  // Must come before the thread starts, since io.run() returns at once when it has no work.
  impl_->accept();
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

LocalSessionServer::LocalSessionServer(MessageHandler on_message)
    : LocalSessionServer(JoinHandler([](const std::string&, const std::string&) { return std::vector<std::string>{}; })) {
  std::lock_guard guard(impl_->mutex);
  impl_->on_message = std::move(on_message);
}

std::vector<std::string> LocalSessionServer::paths() const {
  std::lock_guard guard(impl_->mutex);
  return impl_->paths;
}

std::vector<std::string> LocalSessionServer::protocols() const {
  std::lock_guard guard(impl_->mutex);
  return impl_->protocols;
}

// An unknown number is ignored, and send() itself ignores a connection already marked closed.
void LocalSessionServer::send_to(std::size_t connection, std::string text) {
  asio::post(impl_->io, [impl = impl_.get(), connection, text = std::move(text)] {
    if (connection < impl->all.size()) impl->all[connection]->send(text);
  });
}

void LocalSessionServer::drop(std::size_t connection) {
  asio::post(impl_->io, [impl = impl_.get(), connection] {
    if (connection < impl->all.size()) impl->all[connection]->drop();
  });
}

void LocalSessionServer::broadcast_frame(Frame frame, std::string data) {
  asio::post(impl_->io, [impl = impl_.get(), frame, data = std::move(data)] {
    for (auto& c : impl->connections) {
      if (!c->open) continue;
      if (frame == Frame::Binary) {
        c->ws.binary(true);
        c->ws.write(asio::buffer(data));
        // Switches back to text, so the binary mode does not carry over to later messages.
        c->ws.text(true);
      } else if (frame == Frame::Ping) {
        c->ws.ping(websocket::ping_data(data));
      } else {
        websocket::close_reason reason(websocket::close_code::going_away);
        reason.reason = data;
        beast::error_code ignored;
        c->ws.close(reason, ignored);
      }
    }
  });
}

// join() waits for io.run() to run out of work, so the acceptor and sockets are closed first:
// their pending operations then finish with an error and are not started again.
LocalSessionServer::~LocalSessionServer() {
  asio::post(impl_->io, [impl = impl_.get()] {
    beast::error_code ignored;
    impl->acceptor.close(ignored);
    for (auto& c : impl->connections) c->ws.next_layer().close(ignored);
    impl->connections.clear();
    impl->all.clear();
  });
  impl_->thread.join();
}

std::string LocalSessionServer::url() const {
  return "ws://127.0.0.1:" + std::to_string(impl_->acceptor.local_endpoint().port());
}

void LocalSessionServer::broadcast(std::string text) {
  asio::post(impl_->io, [impl = impl_.get(), text = std::move(text)] {
    for (auto& c : impl->connections) c->send(text);
  });
}

void LocalSessionServer::drop_connections() {
  asio::post(impl_->io, [impl = impl_.get()] {
    beast::error_code ignored;
    for (auto& c : impl->connections) c->ws.next_layer().close(ignored);
    // The list shrinks under the lock because connections() reads its size from the test thread.
    std::lock_guard guard(impl->mutex);
    impl->connections.clear();
  });
}

std::vector<std::string> LocalSessionServer::received() const {
  std::lock_guard guard(impl_->mutex);
  return impl_->received;
}

// Counts handshakes completed since the last drop_connections(); a client that has left by itself
// is still included.
std::size_t LocalSessionServer::connections() const {
  std::lock_guard guard(impl_->mutex);
  return impl_->connections.size();
}

}  // namespace kivo::terminal::shared_session::testing
