#include "server.h"

#include <algorithm>
#include <thread>
#include <utility>  // asio 1.74's awaitable uses std::exchange without including it

// Asio 1.18 recognises standard coroutines only under GCC; clang (the fuzz build) has them too.
#if defined(__clang__) && defined(__cpp_impl_coroutine) && !defined(BOOST_ASIO_HAS_CO_AWAIT)
#define BOOST_ASIO_HAS_CO_AWAIT 1
#define BOOST_ASIO_HAS_STD_COROUTINE 1
#endif
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include "fatal.h"
#include "log.h"

namespace app_installation_detection {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr std::string_view route = "/install_detection";
constexpr std::string_view trace_target = "app_installation_detection";
// The cross-origin layer always names what the answer varies by, allowed or not.
constexpr std::string_view vary = "origin, access-control-request-method, access-control-request-headers";
// Bounds what one request may make us buffer; the route has no body.
constexpr std::uint64_t request_limit = 16 * 1024;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

bool origin_allowed(const ServerOptions& options, std::string_view origin) {
  return std::ranges::find(options.allowed_origins, origin) != options.allowed_origins.end();
}

Response plain(const Request& request, http::status status, std::string body) {
  Response response{status, request.version()};
  if (!body.empty()) response.set(http::field::content_type, "text/plain; charset=utf-8");
  response.body() = std::move(body);
  return response;
}

Response answer(const ServerOptions& options, const Request& request) {
  auto origin_header = request[http::field::origin];
  std::string_view origin(origin_header.data(), origin_header.size());
  bool has_origin = request.find(http::field::origin) != request.end();
  bool allowed = has_origin && origin_allowed(options, origin);

  // A preflight is answered by the cross-origin layer before routing.
  bool preflight = request.method() == http::verb::options && has_origin &&
                   request.find(http::field::access_control_request_method) != request.end();
  Response response;
  if (preflight) {
    response = plain(request, http::status::ok, "");
    response.set(http::field::access_control_allow_methods, "GET");
  } else {
    auto target = request.target();
    std::string_view path(target.data(), target.size());
    path = path.substr(0, path.find('?'));
    if (path != route) {
      response = plain(request, http::status::not_found, "");
    } else if (request.method() != http::verb::get) {
      response = plain(request, http::status::method_not_allowed, "");
      response.set(http::field::allow, "GET");
    } else {
      response = plain(request, http::status::ok, "ok");
    }
  }
  if (allowed) response.set(http::field::access_control_allow_origin, origin_header);
  response.set(http::field::vary, beast::string_view(vary.data(), vary.size()));
  response.keep_alive(request.keep_alive());
  response.prepare_payload();
  return response;
}

asio::awaitable<void> serve_connection(const ServerOptions& options, tcp::socket socket) {
  static const auto logger = kivo::log::get(trace_target);
  beast::tcp_stream stream(std::move(socket));
  beast::flat_buffer buffer;
  beast::error_code error;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.body_limit(request_limit);
    parser.header_limit(request_limit);
    // One deadline for the whole request, so a client sending a byte at a time cannot stretch it.
    stream.expires_after(options.connection_timeout);
    co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, error));
    if (error) break;
    auto request = parser.release();
    auto response = answer(options, request);
    logger->info("http-request{{method={} uri={}}}: response_status={}", std::string(request.method_string()),
                 std::string(request.target()), response.result_int());
    stream.expires_after(options.connection_timeout);
    co_await http::async_write(stream, response, asio::redirect_error(asio::use_awaitable, error));
    if (error || !response.keep_alive()) break;
  }
  stream.socket().shutdown(tcp::socket::shutdown_send, error);
}

asio::awaitable<void> accept_loop(const ServerOptions& options, tcp::acceptor& acceptor) {
  static const auto logger = kivo::log::get(trace_target);
  constexpr std::chrono::milliseconds first_pause{10}, longest_pause{1000};
  asio::steady_timer timer(acceptor.get_executor());
  std::chrono::milliseconds pause{0};
  for (;;) {
    beast::error_code error;
    // Each connection's reads, writes and deadline run on a strand of their own: the server runs
    // on several threads, and a deadline that fired beside a read closed the socket twice.
    tcp::socket socket = co_await acceptor.async_accept(asio::make_strand(acceptor.get_executor()),
                                                        asio::redirect_error(asio::use_awaitable, error));
    if (error == asio::error::operation_aborted) co_return;
    if (!error) {
      pause = {};
      auto executor = socket.get_executor();
      asio::co_spawn(executor, serve_connection(options, std::move(socket)), asio::detached);
      continue;
    }
    // A failed accept does not end the server. Out of descriptors or memory the connection stays
    // queued and the next accept fails at once, so wait, longer each time, for connections to
    // close and free what is missing.
    if (pause == std::chrono::milliseconds{0}) logger->warn("accepting a connection failed: {}", error.message());
    pause = std::clamp(pause * 2, first_pause, longest_pause);
    timer.expires_after(pause);
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, error));
  }
}

}  // namespace

struct Server::State {
  ServerOptions options;
  asio::io_context io;
  tcp::acceptor acceptor{io};
};

Server::Server(std::unique_ptr<State> state) : state_(std::move(state)) {}
Server::~Server() = default;

std::expected<std::unique_ptr<Server>, ServerError> Server::bind(const ServerOptions& options) {
  std::unique_ptr<State> state;
  try {
    state = std::make_unique<State>();
  } catch (const std::exception&) {
    // Without an event queue (epoll) there is no server to run.
    kivo::fatal("Failed building the Runtime");
  }
  state->options = options;
  beast::error_code error;
  auto address = asio::ip::make_address_v4(options.address, error);
  if (error) return std::unexpected(ServerError{"could not resolve to any address"});
  tcp::endpoint endpoint(address, options.port);
  auto& acceptor = state->acceptor;
  auto fail = [&](std::string_view what) {
    return std::unexpected(
        ServerError{fmt::format("{} {}:{}: {}", what, options.address, options.port, error.message())});
  };
  if (acceptor.open(endpoint.protocol(), error)) return fail("could not open a socket for");
  // On Linux SO_REUSEADDR still refuses a second listener; it only lets a restart bind while old
  // connections linger in TIME_WAIT.
  acceptor.set_option(tcp::acceptor::reuse_address(true), error);
  if (acceptor.bind(endpoint, error)) return fail("could not bind");
  if (acceptor.listen(asio::socket_base::max_listen_connections, error)) return fail("could not listen on");
  return std::unique_ptr<Server>(new Server(std::move(state)));
}

std::uint16_t Server::port() const { return state_->acceptor.local_endpoint().port(); }

void Server::run(unsigned threads) {
  asio::co_spawn(state_->io, accept_loop(state_->options, state_->acceptor), asio::detached);
  std::vector<std::jthread> workers;
  for (unsigned i = 1; i < std::max(threads, 1u); ++i) workers.emplace_back([this] { state_->io.run(); });
  state_->io.run();
}

void Server::stop() { state_->io.stop(); }

std::expected<void, ServerError> run_server() {
  kivo::log::set_filter(kivo::log::filter_from_environment("kivo_install_detection_server=info", spdlog::level::off));
  kivo::log::install_console_sink(kivo::log::Stream::standard_output);
  auto server = Server::bind(ServerOptions{});
  if (!server) return std::unexpected(server.error());
  (*server)->run(std::max(2u, std::thread::hardware_concurrency()));
  return {};
}

}  // namespace app_installation_detection
