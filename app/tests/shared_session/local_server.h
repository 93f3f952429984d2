// A small session-sharing server on 127.0.0.1 for tests: it accepts viewers' websockets, records
// what they send, answers each join with what the test scripts, and relays what the test pushes.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kivo::terminal::shared_session::testing {

class LocalSessionServer {
 public:
  // `on_join(path, first_message)` gives the texts sent back to a new viewer.
  using JoinHandler = std::function<std::vector<std::string>(const std::string& path, const std::string& first)>;
  explicit LocalSessionServer(JoinHandler on_join);
  ~LocalSessionServer();

  std::string url() const;  // ws://127.0.0.1:<port>
  // Sends a text to every connected viewer, in the order of the calls.
  void broadcast(std::string text);
  // Ends every connection from the server's side.
  void drop_connections();
  // Every text viewers sent, in arrival order.
  std::vector<std::string> received() const;
  std::size_t connections() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace kivo::terminal::shared_session::testing
