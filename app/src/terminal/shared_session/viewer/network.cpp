#include "terminal/shared_session/viewer/network.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "log.h"
#include "terminal/shared_session/server_urls.h"

namespace kivo::terminal::shared_session::viewer {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

constexpr std::string_view log_target = "kivo::terminal::shared_session::viewer::network";
// No single message of the protocol comes near this; a larger one ends the connection.
constexpr std::size_t kMaxMessageBytes = 512u << 20;

struct ParsedUrl {
  bool secure = false;
  std::string host;
  std::string port;
  std::string target;
};

std::optional<ParsedUrl> parse_url(std::string_view url) {
  ParsedUrl out;
  if (url.starts_with("wss://")) {
    out.secure = true;
    url.remove_prefix(6);
  } else if (url.starts_with("ws://")) {
    url.remove_prefix(5);
  } else {
    return std::nullopt;
  }
  const auto slash = url.find_first_of("/?");
  std::string_view authority = url.substr(0, slash);
  out.target = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  if (out.target.starts_with('?')) out.target.insert(0, "/");
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    out.host = std::string(authority.substr(1, close - 1));
    authority.remove_prefix(close + 1);
    if (authority.starts_with(':')) out.port = std::string(authority.substr(1));
  } else {
    const auto colon = authority.find(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) out.port = std::string(authority.substr(colon + 1));
  }
  if (out.port.empty()) out.port = out.secure ? "443" : "80";
  if (out.host.empty()) return std::nullopt;
  return out;
}

}  // namespace

class ViewerConnection::Transport : public std::enable_shared_from_this<ViewerConnection::Transport> {
 public:
  virtual ~Transport() = default;
  virtual void start() = 0;
  virtual void post_write(std::string text) = 0;
  virtual void post_close() = 0;
  std::atomic<bool> ended{false};
  asio::io_context io;
  std::thread thread;
};

namespace {

template <class Stream>
class StreamTransport final : public ViewerConnection::Transport {
 public:
  explicit StreamTransport(sync::Sender<ConnectionEvent> events) : events_(std::move(events)) {}

  void start() override { read(); }

  void post_write(std::string text) override {
    asio::post(ws_->get_executor(), [self = shared(), text = std::move(text)]() mutable {
      self->writes_.push_back(std::move(text));
      if (self->writes_.size() == 1) self->write_next();
    });
  }

  void post_close() override {
    asio::post(ws_->get_executor(), [self = shared()] {
      if (self->ended) return;
      self->ws_->async_close(websocket::close_code::normal, [self](beast::error_code) { self->finish("closed"); });
    });
  }

 private:
  std::shared_ptr<StreamTransport> shared() { return std::static_pointer_cast<StreamTransport>(shared_from_this()); }

  void read() {
    ws_->async_read(buffer_, [self = shared()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->finish(ec.message());
        return;
      }
      if (!self->ws_->got_text()) {
        log::get(log_target)->warn("Got unexpected message from shared session viewer websocket");
      } else {
        const auto data = self->buffer_.cdata();
        const std::string_view text(static_cast<const char*>(data.data()), data.size());
        auto message = protocol::decode_viewer_downstream(text);
        if (message) {
          (void)self->events_.send(ConnectionEvent(std::move(*message)));
        } else {
          log::get(log_target)->warn("Got unexpected message from shared session viewer websocket: {}",
                                     message.error().text());
        }
      }
      self->buffer_.consume(self->buffer_.size());
      self->read();
    });
  }

  void write_next() {
    ws_->text(true);
    ws_->async_write(asio::buffer(writes_.front()), [self = shared()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->finish(ec.message());
        return;
      }
      self->writes_.pop_front();
      if (!self->writes_.empty()) self->write_next();
    });
  }

  void finish(const std::string& reason) {
    if (ended.exchange(true)) return;
    (void)events_.send(ConnectionEvent(ConnectionClosed{reason}));
    beast::error_code ignored;
    beast::get_lowest_layer(*ws_).socket().close(ignored);
  }

  sync::Sender<ConnectionEvent> events_;

 public:
  // Made in the base's io_context, which therefore outlives it.
  std::unique_ptr<websocket::stream<Stream>> ws_;

 private:
  beast::flat_buffer buffer_;
  std::deque<std::string> writes_;
};

template <class Stream>
void configure(websocket::stream<Stream>& ws) {
  ws.read_message_max(kMaxMessageBytes);
  ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
  ws.set_option(websocket::stream_base::decorator(
      [](websocket::request_type& request) { request.set(beast::http::field::user_agent, "kivo"); }));
}

}  // namespace

std::expected<std::unique_ptr<ViewerConnection>, std::string> ViewerConnection::open(
    const std::string& url, const protocol::viewer_upstream::Initialize& join, sync::Sender<ConnectionEvent> events) {
  if (!is_allowed_server_url(url)) return std::unexpected(std::string("session-sharing server must be wss"));
  auto parsed = parse_url(url);
  if (!parsed) return std::unexpected(std::string("invalid session-sharing server URL"));
  const std::string first = protocol::encode(protocol::ViewerUpstreamMessage(join));
  std::shared_ptr<Transport> transport;
  try {
    if (parsed->secure) {
      static asio::ssl::context tls = [] {
        asio::ssl::context context(asio::ssl::context::tls_client);
        context.set_default_verify_paths();
        context.set_verify_mode(asio::ssl::verify_peer);
        return context;
      }();
      using Stream = beast::ssl_stream<beast::tcp_stream>;
      auto made = std::make_shared<StreamTransport<Stream>>(std::move(events));
      tcp::resolver resolver(made->io);
      const auto endpoints = resolver.resolve(parsed->host, parsed->port);
      made->ws_ = std::make_unique<websocket::stream<Stream>>(made->io, tls);
      auto& ws = *made->ws_;
      beast::get_lowest_layer(ws).connect(endpoints);
      if (!SSL_set_tlsext_host_name(ws.next_layer().native_handle(), parsed->host.c_str())) {
        return std::unexpected(std::string("TLS set-up failed"));
      }
      ws.next_layer().set_verify_callback(asio::ssl::host_name_verification(parsed->host));
      ws.next_layer().handshake(asio::ssl::stream_base::client);
      configure(ws);
      ws.handshake(parsed->host, parsed->target);
      ws.text(true);
      ws.write(asio::buffer(first));
      transport = made;
    } else {
      using Stream = beast::tcp_stream;
      auto made = std::make_shared<StreamTransport<Stream>>(std::move(events));
      tcp::resolver resolver(made->io);
      const auto endpoints = resolver.resolve(parsed->host, parsed->port);
      made->ws_ = std::make_unique<websocket::stream<Stream>>(made->io);
      auto& ws = *made->ws_;
      beast::get_lowest_layer(ws).connect(endpoints);
      configure(ws);
      ws.handshake(parsed->host + ":" + parsed->port, parsed->target);
      ws.text(true);
      ws.write(asio::buffer(first));
      transport = made;
    }
    transport->start();
    transport->thread = std::thread([raw = transport.get()] { raw->io.run(); });
  } catch (const std::exception& e) {
    return std::unexpected(std::string("Failed to connect: ") + e.what());
  }
  return std::unique_ptr<ViewerConnection>(new ViewerConnection(std::move(transport)));
}

bool ViewerConnection::send(const protocol::ViewerUpstreamMessage& message) {
  if (!transport_ || transport_->ended) return false;
  transport_->post_write(protocol::encode(message));
  return true;
}

void ViewerConnection::close() {
  if (!transport_) return;
  transport_->post_close();
  if (transport_->thread.joinable()) {
    if (transport_->thread.get_id() == std::this_thread::get_id()) transport_->thread.detach();
    else transport_->thread.join();
  }
}

ViewerConnection::~ViewerConnection() { close(); }

}  // namespace kivo::terminal::shared_session::viewer
