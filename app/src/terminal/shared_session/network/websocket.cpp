/*
 * Opens a client websocket and then runs it on a thread of its own. `connect` works on the
 * caller's thread, stepping the io_context through resolving, TCP, TLS and the upgrade under one
 * deadline; only after that does `Connection::start` give the io_context to a new thread. From
 * then on the transport's state is touched only by handlers on that thread, so it needs no lock:
 * sends, aborts and the start of reading are posted to it. Received frames leave through a bounded
 * channel. Both halves share the `Connection`, and dropping the last one closes the socket.
 */
#include "terminal/shared_session/network/websocket.h"

#include <charconv>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/x509_vfy.h>

namespace kivo::websocket {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bws = beast::websocket;
using tcp = asio::ip::tcp;

// One context serves all secure connections, because `tls_client_config` loads the system
// certificates a single time.
class TlsConfig {
 public:
  asio::ssl::context context{asio::ssl::context::tls_client};
};

namespace {

Error io_error(std::string text, const beast::error_code& ec) { return Error{std::move(text), ec.message()}; }

// Bytes a header value may not hold: control characters other than horizontal tab.
bool valid_header_value(std::string_view value) {
  // `unsigned char` matters: as a signed type, bytes from 0x80 up would be negative and fail the
  // first test. Carriage return (0x0D) and line feed (0x0A) are refused, tab (0x09) passes.
  for (const unsigned char c : value) {
    if ((c <= 0x08) || (c >= 0x0A && c <= 0x1F) || c == 0x7F) return false;
  }
  return true;
}

// Runs `io` until `done` is set, the deadline passes or the caller gives up; false on the last two.
bool drive(asio::io_context& io, const bool& done, std::chrono::steady_clock::time_point deadline,
           const std::shared_ptr<std::atomic<bool>>& cancelled) {
  while (!done) {
    if (cancelled && cancelled->load()) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // An io_context that ran out of work is stopped and would return at once from then on;
    // restarting lets the next step run.
    if (io.stopped()) io.restart();
    // The short slice bounds how late a cancellation or the deadline is noticed, since both are
    // checked only between slices.
    io.run_one_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace

// The socket's side, living on the connection's thread.
class Transport : public std::enable_shared_from_this<Transport> {
 public:
  virtual ~Transport() = default;
  // `Connection` posts all three calls to its thread, so an implementation may use plain members
  // without locking.
  virtual void start_reading(kivo::sync::Sender<ReceivedItem> items) = 0;
  // `done` runs once per message on that thread, also for a message that is refused because the
  // transport is closing.
  virtual void enqueue(WebSocketMessage message, std::function<void(beast::error_code)> done) = 0;
  virtual void force_close() = 0;
};

// What the halves share: the thread and its io_context. The last half gone ends the connection.
class Connection {
 public:
  explicit Connection(std::shared_ptr<asio::io_context> io) : io_(std::move(io)) {}
  ~Connection() {
    // Closing the socket makes pending reads and writes complete with an error. Once those
    // handlers have run and the work guard is gone, `run` returns and the join below can finish.
    if (transport_) asio::post(*io_, [t = transport_] { t->force_close(); });
    work_.reset();
    if (thread_.joinable()) {
      // The last half may be released inside a handler on the connection's own thread, and a
      // thread cannot join itself. Detaching works because the thread holds its own reference to
      // the io_context.
      if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
      else thread_.join();
    }
  }
  void start(std::shared_ptr<Transport> transport) {
    transport_ = std::move(transport);
    // The handshakes may have left the io_context stopped, and then `run` would return
    // immediately. The work guard keeps it running while no read or write is pending.
    io_->restart();
    work_.emplace(io_->get_executor());
    thread_ = std::thread([io = io_] { io->run(); });
  }
  // Posts `message` and waits for it to be written.
  std::expected<void, Error> write(WebSocketMessage message, std::chrono::milliseconds timeout) {
    // Shared with the handler because the write may complete after this call has timed out and
    // returned; a promise on the stack would be gone by then.
    auto promise = std::make_shared<std::promise<beast::error_code>>();
    auto result = promise->get_future();
    asio::post(*io_, [t = transport_, message = std::move(message), promise]() mutable {
      t->enqueue(std::move(message), [promise](beast::error_code ec) { promise->set_value(ec); });
    });
    if (result.wait_for(timeout) != std::future_status::ready) {
      // The message may be partly written by now, so the connection is given up as a whole rather
      // than used for another send.
      abort();
      return std::unexpected(Error{"websocket send timed out", {}});
    }
    const auto ec = result.get();
    if (ec) return std::unexpected(io_error("websocket send failed", ec));
    return {};
  }
  kivo::sync::Receiver<ReceivedItem> stream(std::size_t capacity) {
    auto [tx, rx] = kivo::sync::bounded<ReceivedItem>(capacity);
    // A websocket has one reader: the first call gets the items, and a later one gets a channel
    // that is already closed, so its loop ends at once.
    if (reading_started_.exchange(true)) {
      tx.close();
      return std::move(rx);
    }
    asio::post(*io_, [t = transport_, tx = std::move(tx)]() mutable { t->start_reading(std::move(tx)); });
    return std::move(rx);
  }
  void abort() {
    if (transport_) asio::post(*io_, [t = transport_] { t->force_close(); });
  }
  std::size_t receive_capacity = 1024;

 private:
  std::shared_ptr<asio::io_context> io_;
  std::shared_ptr<Transport> transport_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::thread thread_;
  std::atomic<bool> reading_started_{false};
};

namespace {

template <class Stream>
class StreamTransport final : public Transport {
 public:
  // The extra arguments go to the layer below the websocket: the TLS context for a secure stream,
  // none for a plain one.
  template <class... Args>
  explicit StreamTransport(asio::io_context& io, Args&&... args) : ws(io, std::forward<Args>(args)...), retry_(io) {}

  void start_reading(kivo::sync::Sender<ReceivedItem> items) override {
    items_.emplace(std::move(items));
    // Installed before the first read because Beast reports control frames only while a read is in
    // progress.
    ws.control_callback([this](bws::frame_type kind, beast::string_view payload) {
      // Control frames count as traffic for the reader; when it is behind they are not kept.
      if (!items_ || stopping_) return;
      std::string data(payload);
      if (kind == bws::frame_type::ping) (void)items_->try_send(WebSocketMessage(message::Ping{std::move(data)}));
      else if (kind == bws::frame_type::pong) (void)items_->try_send(WebSocketMessage(message::Pong{std::move(data)}));
    });
    read();
  }

  void enqueue(WebSocketMessage message, std::function<void(beast::error_code)> done) override {
    if (stopping_) {
      done(asio::error::operation_aborted);
      return;
    }
    writes_.push_back({std::move(message), std::move(done)});
    // Beast allows one write at a time, so a message that arrives during a write waits in
    // `writes_` until that write's handler reaches it.
    if (!writing_) write_next();
  }

  void force_close() override {
    if (stopping_) return;
    // Set before the socket is closed, so the handlers that fail because of it end quietly instead
    // of reporting a receive error. It also makes a second call harmless.
    stopping_ = true;
    retry_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws).socket().close(ignored);
    end_stream();
  }

  bws::stream<Stream> ws;

 private:
  struct PendingWrite {
    WebSocketMessage message;
    std::function<void(beast::error_code)> done;
  };

  // Each pending operation captures this pointer, which keeps the transport and its buffers alive
  // until the handler has run.
  std::shared_ptr<StreamTransport> self() { return std::static_pointer_cast<StreamTransport>(shared_from_this()); }

  void read() {
    ws.async_read(buffer_, [self = self()](beast::error_code ec, std::size_t) {
      if (ec) {
        if (self->stopping_) return self->end_stream();
        if (ec == bws::error::closed) {
          // Stays empty when the peer closed without a status code, which Beast reports as `none`.
          std::optional<CloseFrame> frame;
          const auto& reason = self->ws.reason();
          if (reason.code != bws::close_code::none) {
            frame = CloseFrame{static_cast<std::uint16_t>(reason.code), std::string(reason.reason.c_str())};
          }
          return self->deliver(WebSocketMessage(message::Close{std::move(frame)}), [self] { self->end_stream(); });
        }
        // Goes through `deliver` as well, so a full channel delays the error instead of losing it;
        // the stream ends only after the reader has been handed it.
        return self->deliver(io_error("websocket receive failed", ec), [self] { self->end_stream(); });
      }
      std::string data = beast::buffers_to_string(self->buffer_.data());
      // `async_read` appends to the buffer, so without this the next message would begin with the
      // bytes of this one.
      self->buffer_.consume(self->buffer_.size());
      WebSocketMessage m = self->ws.got_text() ? WebSocketMessage(message::Text{std::move(data)})
                                               : WebSocketMessage(message::Binary{std::move(data)});
      self->deliver(std::move(m), [self] { self->read(); });
    });
  }

  // Hands `item` to the reader; while its channel is full, tries again shortly, so a slow reader
  // holds the socket's reading back instead of growing a queue.
  void deliver(ReceivedItem item, std::function<void()> then) {
    if (stopping_ || !items_) return end_stream();
    auto sent = items_->try_send(std::move(item));
    if (sent) return then();
    if (sent.error().kind == kivo::sync::SendError<ReceivedItem>::Kind::Disconnected) {
      // Nobody reads any more: the connection has no use left.
      return force_close();
    }
    // A failed `try_send` gives the item back, so it can be offered again without a copy. No new
    // read starts until `then` runs.
    auto pending = std::make_shared<ReceivedItem>(std::move(sent.error().value));
    retry_.expires_after(std::chrono::milliseconds(2));
    retry_.async_wait([self = self(), pending, then = std::move(then)](beast::error_code ec) mutable {
      if (ec || self->stopping_) return self->end_stream();
      self->deliver(std::move(*pending), std::move(then));
    });
  }

  void end_stream() {
    // Several paths end here, some of them twice, such as a forced close followed by the failing
    // read. Only the first closes the channel.
    if (items_) {
      items_->close();
      items_.reset();
    }
  }

  void write_next() {
    if (writes_.empty()) {
      writing_ = false;
      return;
    }
    writing_ = true;
    auto done = [self = self()](beast::error_code ec, std::size_t = 0) {
      // Taken out before the pop, which destroys the entry. The message could not go earlier,
      // because the write was still reading from its bytes.
      auto finished = std::move(self->writes_.front().done);
      self->writes_.pop_front();
      finished(ec);
      if (ec) {
        // A broken stream fails every write queued behind it.
        while (!self->writes_.empty()) {
          auto next = std::move(self->writes_.front().done);
          self->writes_.pop_front();
          next(ec);
        }
        self->writing_ = false;
        return;
      }
      self->write_next();
    };
    // asio's buffer only points at the message, so the entry stays at the front until its write
    // completes. Adding to the back of a deque leaves references to its elements valid.
    auto& front = writes_.front().message;
    if (auto* text = std::get_if<message::Text>(&front)) {
      ws.text(true);
      ws.async_write(asio::buffer(text->text), done);
    } else if (auto* binary = std::get_if<message::Binary>(&front)) {
      ws.binary(true);
      ws.async_write(asio::buffer(binary->bytes), done);
    } else if (auto* ping = std::get_if<message::Ping>(&front)) {
      // A control frame carries at most 125 bytes; anything longer is cut.
      ws.async_ping(bws::ping_data(ping->data.substr(0, 125)), [done](beast::error_code ec) { done(ec); });
    } else if (auto* pong = std::get_if<message::Pong>(&front)) {
      ws.async_pong(bws::ping_data(pong->data.substr(0, 125)), [done](beast::error_code ec) { done(ec); });
    } else {
      const auto& close = std::get<message::Close>(front);
      bws::close_reason reason;
      if (close.frame) {
        reason.code = close.frame->code;
        // The status code takes 2 of the 125 bytes, which leaves 123 for the reason.
        reason.reason = close.frame->reason.substr(0, 123);
      }
      ws.async_close(reason, [done](beast::error_code ec) { done(ec); });
    }
  }

  beast::flat_buffer buffer_;
  asio::steady_timer retry_;
  std::optional<kivo::sync::Sender<ReceivedItem>> items_;
  std::deque<PendingWrite> writes_;
  bool writing_ = false;
  bool stopping_ = false;
};

template <class Stream>
void configure(bws::stream<Stream>& ws, const ConnectOptions& options) {
  ws.read_message_max(options.max_message_bytes);
  // Sends each message as one frame instead of splitting it at the size of the write buffer.
  ws.auto_fragment(false);
  // Beast calls this while it builds the upgrade request, so `configure` has to come before the
  // websocket handshake.
  ws.set_option(bws::stream_base::decorator([protocol = options.protocol](bws::request_type& request) {
    request.set(beast::http::field::user_agent, "kivo");
    if (protocol) request.set(beast::http::field::sec_websocket_protocol, *protocol);
  }));
}

bool is_loopback(const tcp::endpoint& endpoint) { return endpoint.address().is_loopback(); }

}  // namespace

std::expected<ParsedUrl, Error> parse_url(std::string_view url) {
  ParsedUrl out;
  const auto sep = url.find("://");
  if (sep == std::string_view::npos) return std::unexpected(Error{"invalid websocket URL", "no scheme"});
  out.scheme = std::string(url.substr(0, sep));
  std::string_view rest = url.substr(sep + 3);
  const auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (const auto hash = tail.find('#'); hash != std::string_view::npos) tail = tail.substr(0, hash);
  out.target = std::string(tail);
  // A request target has to begin with a slash: an empty one becomes `/`, and `?x=1` becomes
  // `/?x=1`.
  if (out.target.empty() || out.target.front() == '?') out.target.insert(0, "/");
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return std::unexpected(Error{"invalid websocket URL", "no authority"});
  // Kept as written, port and brackets included, for the Host header. `[::1]:9000` has that whole
  // text here but `::1` in `host`, which is the form the resolver takes.
  out.host_header = std::string(authority);
  std::string_view port;
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::unexpected(Error{"invalid websocket URL", "bad IPv6 host"});
    out.host = std::string(authority.substr(1, close - 1));
    authority.remove_prefix(close + 1);
    if (authority.starts_with(':')) port = authority.substr(1);
    else if (!authority.empty()) return std::unexpected(Error{"invalid websocket URL", "bad authority"});
  } else {
    const auto colon = authority.find(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (out.host.empty()) return std::unexpected(Error{"invalid websocket URL", "empty host"});
  if (!port.empty()) {
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The end pointer catches trailing text: `80a` and `80:90` both parse as 80 but stop early. A
    // number too large for `unsigned` is reported through `ec`.
    if (ec != std::errc() || ptr != port.data() + port.size() || value > 65535) {
      return std::unexpected(Error{"invalid websocket URL", "bad port"});
    }
    out.port = static_cast<std::uint16_t>(value);
  }
  return out;
}

std::expected<std::shared_ptr<TlsConfig>, Error> tls_client_config() {
  // Read once: the outcome, good or bad, serves every later connection.
  static const std::expected<std::shared_ptr<TlsConfig>, Error> config =
      []() -> std::expected<std::shared_ptr<TlsConfig>, Error> {
    auto made = std::make_shared<TlsConfig>();
    beast::error_code ec;
    made->context.set_default_verify_paths(ec);
    if (ec) return std::unexpected(Error{"unable to load system certificates", ec.message()});
    X509_STORE* store = SSL_CTX_get_cert_store(made->context.native_handle());
    // Setting the default paths can succeed without loading anything, so the count is checked too;
    // `<= 0` also covers the -1 OpenSSL gives for a null list.
    if (!store || sk_X509_OBJECT_num(X509_STORE_get0_objects(store)) <= 0) {
      return std::unexpected(Error{"No valid certificates in the system store", {}});
    }
    made->context.set_verify_mode(asio::ssl::verify_peer);
    return made;
  }();
  return config;
}

WebSocket::~WebSocket() = default;
WebSocketSender::~WebSocketSender() = default;
WebSocketReceiver::~WebSocketReceiver() = default;

std::pair<WebSocketSender, WebSocketReceiver> WebSocket::split() && {
  auto connection = std::move(connection_);
  return {WebSocketSender(connection), WebSocketReceiver(connection)};
}

std::expected<void, Error> WebSocketSender::send(WebSocketMessage message, std::chrono::milliseconds timeout) {
  if (!connection_) return std::unexpected(Error{"websocket is gone", {}});
  return connection_->write(std::move(message), timeout);
}

std::expected<void, Error> WebSocketSender::close(std::optional<CloseFrame> frame, std::chrono::milliseconds timeout) {
  if (!connection_) return std::unexpected(Error{"websocket is gone", {}});
  return connection_->write(WebSocketMessage(message::Close{std::move(frame)}), timeout);
}

kivo::sync::Receiver<ReceivedItem> WebSocketReceiver::stream() {
  if (!connection_) {
    // A receiver without a connection gets a closed channel, so a reading loop ends by itself and
    // needs no special case.
    auto [tx, rx] = kivo::sync::bounded<ReceivedItem>(1);
    tx.close();
    return std::move(rx);
  }
  return connection_->stream(connection_->receive_capacity);
}

void WebSocketReceiver::abort() {
  if (connection_) connection_->abort();
}

std::expected<WebSocket, Error> connect(std::string url, const ConnectOptions& options) {
  auto parsed = parse_url(url);
  url.clear();
  url.shrink_to_fit();
  if (!parsed) return std::unexpected(parsed.error());
  if (options.protocol && !valid_header_value(*options.protocol)) {
    return std::unexpected(Error{"invalid header value", "Sec-WebSocket-Protocol"});
  }
  std::uint16_t port = 0;
  // An explicit port skips the scheme test here, so the check below is still needed: an `http` URL
  // with port 80 is refused there, one without a port is refused here.
  if (parsed->port) port = *parsed->port;
  else if (parsed->scheme == "ws") port = 80;
  else if (parsed->scheme == "wss") port = 443;
  else return std::unexpected(Error{"cannot parse port", {}});
  const bool secure = parsed->scheme == "wss";
  if (!secure && parsed->scheme != "ws") return std::unexpected(Error{"unsupported scheme: " + parsed->scheme, {}});

  // One deadline spans all the stages: with a timeout of 10 seconds, a lookup that takes 3 leaves
  // 7 for connecting and both handshakes.
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  auto io = std::make_shared<asio::io_context>();
  const auto timed_out = [&]() -> Error {
    if (options.cancelled && options.cancelled->load()) return Error{"connect abandoned", {}};
    return Error{"connect timed out", {}};
  };

  // Resolve: a literal is used as it is; a name goes to the resolver (its own thread).
  tcp::resolver::results_type endpoints;
  {
    tcp::resolver resolver(*io);
    bool done = false;
    beast::error_code error;
    resolver.async_resolve(parsed->host, std::to_string(port),
                           [&](beast::error_code ec, tcp::resolver::results_type results) {
                             error = ec;
                             endpoints = std::move(results);
                             done = true;
                           });
    if (!drive(*io, done, deadline, options.cancelled)) {
      resolver.cancel();
      // The resolve handler writes to locals of this block, so it has to run, cancelled or not,
      // before they go out of scope.
      io->run();
      return std::unexpected(timed_out());
    }
    if (error) return std::unexpected(io_error("cannot resolve address", error));
    if (endpoints.empty()) return std::unexpected(Error{"cannot resolve address", {}});
  }
  if (!secure) {
    // Unencrypted traffic never leaves the machine.
    for (const auto& entry : endpoints) {
      // One address that is not loopback refuses the whole list, because connecting may try any of
      // them.
      if (!is_loopback(entry.endpoint())) {
        return std::unexpected(Error{"refusing an unencrypted websocket to a host that is not loopback", {}});
      }
    }
  }

  std::shared_ptr<TlsConfig> tls;
  if (secure) {
    auto config = tls_client_config();
    if (!config) return std::unexpected(config.error());
    tls = *config;
  }

  const auto run_handshakes = [&](auto& transport) -> std::expected<void, Error> {
    auto& ws = transport->ws;
    auto& tcp_layer = beast::get_lowest_layer(ws);
    const auto fail_timeout = [&]() {
      beast::error_code ignored;
      // Closing the socket cancels the pending step, and running the io_context lets its handler
      // finish while `done` and `error` still exist.
      tcp_layer.socket().close(ignored);
      io->restart();
      io->run();
      return std::unexpected(timed_out());
    };
    bool done = false;
    beast::error_code error;
    tcp_layer.async_connect(endpoints, [&](beast::error_code ec, const tcp::endpoint&) {
      error = ec;
      done = true;
    });
    if (!drive(*io, done, deadline, options.cancelled)) return fail_timeout();
    if (error) return std::unexpected(io_error("cannot connect", error));
    // Compiled only for a secure stream; a plain one has the TCP stream directly below the
    // websocket and goes straight to the upgrade.
    if constexpr (!std::is_same_v<std::decay_t<decltype(ws.next_layer())>, beast::tcp_stream>) {
      auto& stream = ws.next_layer();
      // Tells the server which host is wanted before it picks a certificate, which matters where
      // several names share an address.
      if (!SSL_set_tlsext_host_name(stream.native_handle(), parsed->host.c_str())) {
        return std::unexpected(Error{"TLS set-up failed", "server name"});
      }
      // A trusted chain alone would accept a certificate issued for another host; this also
      // compares its name with the one in the URL.
      stream.set_verify_callback(asio::ssl::host_name_verification(parsed->host));
      done = false;
      stream.async_handshake(asio::ssl::stream_base::client, [&](beast::error_code ec) {
        error = ec;
        done = true;
      });
      if (!drive(*io, done, deadline, options.cancelled)) return fail_timeout();
      if (error) return std::unexpected(io_error("TLS handshake failed", error));
    }
    configure(ws, options);
    bws::response_type response;
    done = false;
    ws.async_handshake(response, parsed->host_header, parsed->target, [&](beast::error_code ec) {
      error = ec;
      done = true;
    });
    if (!drive(*io, done, deadline, options.cancelled)) return fail_timeout();
    if (error) return std::unexpected(io_error("websocket handshake failed", error));
    // A subprotocol the client did not ask for is a failed handshake.
    const auto chosen = response[beast::http::field::sec_websocket_protocol];
    // A server that names no subprotocol is accepted, even when one was asked for.
    if (!chosen.empty() && (!options.protocol || chosen != *options.protocol)) {
      return std::unexpected(Error{"websocket handshake failed", "server chose a subprotocol not asked for"});
    }
    return {};
  };

  // Until `start` it has no transport and no thread, so a failed handshake can simply drop it.
  auto connection = std::make_shared<Connection>(io);
  connection->receive_capacity = options.receive_capacity == 0 ? 1 : options.receive_capacity;
  if (secure) {
    using Stream = beast::ssl_stream<beast::tcp_stream>;
    auto transport = std::make_shared<StreamTransport<Stream>>(*io, tls->context);
    if (auto done = run_handshakes(transport); !done) return std::unexpected(done.error());
    // Comes only after the handshakes, which step the same io_context from this thread; from here
    // on the new thread runs it.
    connection->start(transport);
  } else {
    using Stream = beast::tcp_stream;
    auto transport = std::make_shared<StreamTransport<Stream>>(*io);
    if (auto done = run_handshakes(transport); !done) return std::unexpected(done.error());
    connection->start(transport);
  }
  return WebSocket(std::move(connection));
}

}  // namespace kivo::websocket
