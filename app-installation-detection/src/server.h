// The installation-detection server: a small HTTP server on the loopback interface that the
// service's web pages ask whether the desktop application is installed.
//
// GET "/install_detection" answers 200 "ok". Other paths answer 404, other methods on the route
// (HEAD among them) 405 with "Allow: GET". Cross-origin reads are allowed only for the origins of
// `ServerOptions::allowed_origins`. The server runs in a process of its own (`run_server`);
// `Server` is the same server for callers that pick the port.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

namespace app_installation_detection {

inline constexpr std::uint16_t default_port = 9277;
inline constexpr const char* server_switch = "--installation-detection-server";

struct ServerOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = default_port;
  // Compared exactly with the request's Origin header.
  std::vector<std::string> allowed_origins = {
      "https://app.kivo.dev",      // the web application
      "https://staging.kivo.dev",  // staging pages
      "http://localhost:8080",     // local development
  };
  // A connection that sends no request, or not all of one, or does not take its answer, is
  // closed after this long, so idle clients cannot hold the server's descriptors.
  std::chrono::milliseconds connection_timeout{5000};
};

struct ServerError {
  std::string message;
  std::string debug_text() const { return message; }
};

class Server {
 public:
  // Binds the listener; a taken port or a bad address is an error, not a stop.
  static std::expected<std::unique_ptr<Server>, ServerError> bind(const ServerOptions& options);
  ~Server();

  std::uint16_t port() const;
  // Serves on `threads` worker threads until `stop`.
  void run(unsigned threads);
  void stop();

 private:
  struct State;
  explicit Server(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The whole life of the server process: diagnostic output on standard output, bind 127.0.0.1
// port 9277, serve until the process ends.
std::expected<void, ServerError> run_server();

}  // namespace app_installation_detection
