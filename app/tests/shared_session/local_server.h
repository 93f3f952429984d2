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
  // Called for every text of every connection (in place of the join handler): `connection` counts
  // connections from 0 in the order they opened. A reply of "<drop>" ends that connection.
  using MessageHandler =
      std::function<std::vector<std::string>(std::size_t connection, const std::string& path, const std::string& text)>;
  explicit LocalSessionServer(MessageHandler on_message);
  ~LocalSessionServer();

  std::string url() const;  // ws://127.0.0.1:<port>
  // Sends a text to every connected viewer, in the order of the calls.
  void broadcast(std::string text);
  // Ends every connection from the server's side.
  void drop_connections();
  // Every text viewers sent, in arrival order.
  std::vector<std::string> received() const;
  std::size_t connections() const;
  // Every connection's request target and subprotocol fields ("" when none), in opening order.
  std::vector<std::string> paths() const;
  std::vector<std::string> protocols() const;
  // To one connection (by its number).
  void send_to(std::size_t connection, std::string text);
  void drop(std::size_t connection);
  // Frames other than text, to every open connection; Close sends a close frame with `data` as reason.
  enum class Frame { Binary, Ping, Close };
  void broadcast_frame(Frame frame, std::string data = {});

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace kivo::terminal::shared_session::testing
