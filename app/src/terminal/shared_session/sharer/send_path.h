// The one path the sharer's upstream messages leave by, with what it keeps for a resend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sync/channel.h"
#include "terminal/shared_session/protocol/sharer_messages.h"

namespace kivo::terminal::shared_session::sharer {

enum class ConnectionState : std::uint8_t { Connecting, Reconnecting, Established, Closed };

// While the server cannot acknowledge (offline, reconnecting), ordered events pile up for the
// resend; past this many the oldest go, so a long outage under heavy output cannot eat memory.
inline constexpr std::size_t max_unacked_events = 20'000;

// The sending half of the sharer's network model: what it keeps for the resend and the numbering
// of input updates. UI thread; sending never waits.
// The wire text of an ordered event after its number, made on any thread; none when the
// encoder's form is not the one expected (the caller then encodes on the spot).
std::optional<std::string> prepare_ordered_event_tail(const protocol::OrderedTerminalEventType& event);

class SharerSendPath {
 public:
  // `ws_proxy` carries the messages' wire text to the socket task.
  explicit SharerSendPath(sync::Sender<std::string> ws_proxy, std::size_t unacked_limit = max_unacked_events)
      : ws_proxy_(std::move(ws_proxy)), unacked_limit_(unacked_limit == 0 ? 1 : unacked_limit) {}

  void set_state(ConnectionState state) { state_ = state; }
  // A new connection's channel takes the place of the old one, which is closed first.
  void replace_channel(sync::Sender<std::string> ws_proxy) {
    ws_proxy_.close();
    ws_proxy_ = std::move(ws_proxy);
  }
  // The writer of the channel ends once it has written what was queued.
  void close_channel() { ws_proxy_.close(); }
  // Queued whatever the state: the first message of a connection, and resent events.
  bool queue_now(const protocol::SharerUpstreamMessage& message) { return send_now(message); }
  ConnectionState state() const { return state_; }
  void set_participant_id(std::optional<std::string> id) { participant_id_ = std::move(id); }
  const std::optional<std::string>& participant_id() const { return participant_id_; }
  void set_last_event_no(std::uint64_t n) { last_event_no_ = n; }

  // Every upstream message goes through here: ordered events are kept for the resend whatever the
  // state; anything else leaves only while the connection is established.
  void send_upstream_message(const protocol::SharerUpstreamMessage& message);
  void send_active_prompt_update(const protocol::ActivePrompt& prompt);
  void send_user_role_update(const std::string& user_uid, protocol::Role role);
  void send_remove_guest(const std::string& user_uid);
  // Each operation becomes one JSON text; a buffer other than the last one restarts the numbering.
  void send_input_operations(std::string_view buffer_id, std::span<const nlohmann::json> ops);
  // An ordered event whose wire text was prepared off the UI thread: `tail` is the message after
  // its number (see `prepare_ordered_event_tail`). Kept for the resend like any other.
  void send_prepared_event(std::uint64_t event_no, protocol::OrderedTerminalEventType event, std::string_view tail);
  // From `start` up to the first number the map lacks.
  void resend_unacknowledged_events(std::uint64_t start);
  // The server has everything up to and including `event_no`.
  void acknowledge(std::uint64_t event_no);

  const std::map<std::uint64_t, protocol::OrderedTerminalEventType>& unacked_events() const { return unacked_; }
  std::uint64_t dropped_unacked_events() const { return dropped_unacked_; }
  const std::optional<protocol::ActivePrompt>& last_active_prompt() const { return last_active_prompt_; }
  const std::string& input_buffer_id() const { return input_buffer_id_; }
  std::uint64_t input_op_no() const { return input_op_no_; }

 private:
  void keep_for_resend(std::uint64_t event_no, protocol::OrderedTerminalEventType event);

  bool send_now(const protocol::SharerUpstreamMessage& message);

  sync::Sender<std::string> ws_proxy_;
  std::size_t unacked_limit_;
  ConnectionState state_ = ConnectionState::Connecting;
  std::optional<std::string> participant_id_;
  std::string input_buffer_id_;
  std::uint64_t input_op_no_ = 0;
  std::optional<protocol::ActivePrompt> last_active_prompt_;
  std::uint64_t last_event_no_ = 0;
  // Ordered by number, so the oldest is the first and the resend walks upward.
  std::map<std::uint64_t, protocol::OrderedTerminalEventType> unacked_;
  std::uint64_t dropped_unacked_ = 0;
};

}  // namespace kivo::terminal::shared_session::sharer
