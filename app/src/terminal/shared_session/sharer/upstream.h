// The sharer's messages to the session-sharing server and the one path they all leave by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "sync/channel.h"
#include "terminal/shared_session/protocol_values.h"

namespace kivo::terminal::shared_session::sharer {

namespace ordered_event_type {
struct PtyBytesRead {
  std::string bytes;
  bool operator==(const PtyBytesRead&) const = default;
};
struct CommandExecutionStarted {
  std::string bytes;
  bool operator==(const CommandExecutionStarted&) const = default;
};
struct CommandExecutionFinished {
  std::string bytes;
  bool operator==(const CommandExecutionFinished&) const = default;
};
struct Resize {
  std::uint64_t num_rows = 0;
  std::uint64_t num_cols = 0;
  bool operator==(const Resize&) const = default;
};
}  // namespace ordered_event_type
using OrderedTerminalEventType =
    std::variant<ordered_event_type::PtyBytesRead, ordered_event_type::CommandExecutionStarted,
                 ordered_event_type::CommandExecutionFinished, ordered_event_type::Resize>;

struct InputOperationId {
  std::string participant_id;
  std::string buffer_id;
  std::uint64_t op_no = 0;
  bool operator==(const InputOperationId&) const = default;
};

struct WriteToPtyRequestId {
  std::string participant_id;
  std::uint64_t op_no = 0;
  bool operator==(const WriteToPtyRequestId&) const = default;
};

namespace upstream {
struct Ping {
  std::string data;
};
struct EndSession {
  std::uint8_t reason = 0;
};
struct UpdateActivePrompt {
  std::optional<std::string> active_prompt;
  std::uint64_t last_event_no = 0;
};
struct OrderedTerminalEvent {
  std::uint64_t event_no = 0;
  OrderedTerminalEventType event_type;
};
struct UpdateUserRole {
  std::string user_uid;
  protocol::Role role = protocol::Role::Reader;
};
struct UpdateInput {
  InputOperationId id;
  std::vector<std::string> ops;
};
struct RejectInputUpdate {
  InputOperationId id;
  protocol::RejectionReason reason = protocol::RejectionReason::InsufficientPermissions;
};
struct RejectCommandExecutionRequest {
  std::string id;
  std::string participant_id;
  protocol::RejectionReason reason = protocol::RejectionReason::InsufficientPermissions;
};
struct RejectWriteToPtyRequest {
  WriteToPtyRequestId id;
  protocol::RejectionReason reason = protocol::RejectionReason::InsufficientPermissions;
};
struct RemoveGuest {
  std::string user_uid;
};
}  // namespace upstream
using SharerUpstreamMessage =
    std::variant<upstream::Ping, upstream::EndSession, upstream::UpdateActivePrompt, upstream::OrderedTerminalEvent,
                 upstream::UpdateUserRole, upstream::UpdateInput, upstream::RejectInputUpdate,
                 upstream::RejectCommandExecutionRequest, upstream::RejectWriteToPtyRequest, upstream::RemoveGuest>;

// The wire form: compact JSON, keys in field order, the variant name as the only key.
std::string to_json(const SharerUpstreamMessage& message);

enum class ConnectionState : std::uint8_t { Connecting, Reconnecting, Established, Closed };

// While the server cannot acknowledge (offline, reconnecting), ordered events pile up for the
// resend; past this many the oldest go, so a long outage under heavy output cannot eat memory.
inline constexpr std::size_t max_unacked_events = 20'000;

// The sending half of the sharer's network model: what it keeps for the resend and the numbering
// of input updates. UI thread; sending never waits.
class SharerSendPath {
 public:
  // `ws_proxy` carries the messages' wire text to the socket task.
  explicit SharerSendPath(sync::Sender<std::string> ws_proxy, std::size_t unacked_limit = max_unacked_events)
      : ws_proxy_(std::move(ws_proxy)), unacked_limit_(unacked_limit == 0 ? 1 : unacked_limit) {}

  void set_state(ConnectionState state) { state_ = state; }
  ConnectionState state() const { return state_; }
  void set_participant_id(std::optional<std::string> id) { participant_id_ = std::move(id); }
  const std::optional<std::string>& participant_id() const { return participant_id_; }
  void set_last_event_no(std::uint64_t n) { last_event_no_ = n; }

  // Every upstream message goes through here: ordered events are kept for the resend whatever the
  // state; anything else leaves only while the connection is established.
  void send_upstream_message(SharerUpstreamMessage message);
  void send_active_prompt_update(std::optional<std::string> prompt);
  void send_user_role_update(std::string user_uid, protocol::Role role);
  void send_remove_guest(std::string user_uid);
  // Each operation becomes one JSON text; a buffer other than the last one restarts the numbering.
  void send_input_operations(std::string_view buffer_id, std::span<const nlohmann::json> ops);
  // From `start` up to the first number the map lacks.
  void resend_unacknowledged_events(std::uint64_t start);
  // The server has everything up to and including `event_no`.
  void acknowledge(std::uint64_t event_no);

  const std::map<std::uint64_t, OrderedTerminalEventType>& unacked_events() const { return unacked_; }
  std::uint64_t dropped_unacked_events() const { return dropped_unacked_; }
  const std::optional<std::string>& last_active_prompt() const { return last_active_prompt_; }
  const std::string& input_buffer_id() const { return input_buffer_id_; }
  std::uint64_t input_op_no() const { return input_op_no_; }

 private:
  void keep_for_resend(std::uint64_t event_no, const OrderedTerminalEventType& event);

  bool send_now(const SharerUpstreamMessage& message);

  sync::Sender<std::string> ws_proxy_;
  std::size_t unacked_limit_;
  ConnectionState state_ = ConnectionState::Connecting;
  std::optional<std::string> participant_id_;
  std::string input_buffer_id_;
  std::uint64_t input_op_no_ = 0;
  std::optional<std::string> last_active_prompt_;
  std::uint64_t last_event_no_ = 0;
  // Ordered by number, so the oldest is the first and the resend walks upward.
  std::map<std::uint64_t, OrderedTerminalEventType> unacked_;
  std::uint64_t dropped_unacked_ = 0;
};

}  // namespace kivo::terminal::shared_session::sharer
