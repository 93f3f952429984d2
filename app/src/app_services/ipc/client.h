// The IPC client: one connection to a server, many calls in flight, each caller waiting only for
// its own reply (matched by request id).
//
// A reader thread owns the pending-reply table; callers on any thread queue a request and wait on
// its future. When the connection is lost every waiting call fails with `NoReply` and later calls
// with `ReceiverClosed`; nothing reconnects. Log target "ipc::client"; every message is a warning.
#pragma once

#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <variant>

#include "app_services/ipc/protocol.h"

namespace kivo::app_services::ipc {

struct ClientError {
  enum class Kind { Connect, Send, ReceiverClosed, NoReply, Remote } kind;
  std::string detail;  // the system error of `Connect`, the message of `Remote`
  std::string debug() const;
};

using Reply = std::expected<Bytes, ClientError>;

class Client {
 public:
  static std::expected<Client, ClientError> connect(const std::string& name);
  static std::expected<Client, ClientError> connect_at(const std::filesystem::path& path);

  std::future<Reply> send_request(Request request) const;
  // A request with a new id to `service_id`.
  std::future<Reply> call(std::string service_id, Bytes payload) const;

 private:
  struct State;
  explicit Client(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace kivo::app_services::ipc
