/*
 * Queues the sharer's upstream messages as text for the socket task and holds a copy of each
 * ordered event until it is acknowledged or pushed out by the limit. An ordered event arrives
 * either as a whole message or with its text prepared beforehand; both ways store it before
 * looking at the connection state, so events made offline can be resent by number. A resend reads
 * the stored copies without removing them; acknowledgement trims them from the lowest number up.
 */
#include "terminal/shared_session/sharer/send_path.h"

#include <limits>

#include "log.h"

namespace kivo::terminal::shared_session::sharer {

namespace {

namespace su = protocol::sharer_upstream;

auto logger() { return kivo::log::get("kivo::terminal::shared_session::sharer::network"); }

}  // namespace

namespace {
// Must match, byte for byte, what the encoder writes before the number, since prepared events are
// glued together from it.
constexpr std::string_view kOrderedEventHead = R"({"OrderedTerminalEvent":{"event_no":)";
}  // namespace

// Encodes the event under the number 0, then cuts the head and that one digit. What is left starts
// right after the number, so the head, "57" and the tail join into the message for event 57.
std::optional<std::string> prepare_ordered_event_tail(const protocol::OrderedTerminalEventType& event) {
  std::string text = protocol::encode(su::OrderedTerminalEventMessage{{0, event}});
  const std::string head = std::string(kOrderedEventHead) + "0";
  if (!text.starts_with(head)) return std::nullopt;
  text.erase(0, head.size());
  return text;
}

void SharerSendPath::send_prepared_event(std::uint64_t event_no, protocol::OrderedTerminalEventType event,
                                         std::string_view tail) {
  keep_for_resend(event_no, std::move(event));
  if (state_ != ConnectionState::Established) return;
  const std::string number = std::to_string(event_no);
  std::string text;
  text.reserve(kOrderedEventHead.size() + number.size() + tail.size());
  text += kOrderedEventHead;
  text += number;
  text += tail;
  // A full or closed channel costs only this attempt: the event was stored above and can still be
  // resent.
  if (auto sent = ws_proxy_.try_send(std::move(text)); !sent) {
    logger()->warn("Failed to send message over ws_proxy channel in session sharer: {}",
                   sent.error().kind == sync::SendError<std::string>::Kind::Full ? "Full" : "Disconnected");
  }
}

void SharerSendPath::keep_for_resend(std::uint64_t event_no, protocol::OrderedTerminalEventType event) {
  // A number already held has its event replaced, so the map does not grow.
  unacked_.insert_or_assign(event_no, std::move(event));
  if (unacked_.size() <= unacked_limit_) return;
  std::uint64_t dropped = 0;
  while (unacked_.size() > unacked_limit_) {
    // The lowest number goes first: with a limit of 3 and 5, 6, 7 held, adding 8 drops 5.
    unacked_.erase(unacked_.begin());
    ++dropped;
  }
  dropped_unacked_ += dropped;
  logger()->warn("Dropped {} unacknowledged terminal event(s) while offline ({} dropped in this session)", dropped,
                 dropped_unacked_);
}

bool SharerSendPath::send_now(const protocol::SharerUpstreamMessage& message) {
  if (auto sent = ws_proxy_.try_send(protocol::encode(message)); !sent) {
    logger()->warn("Failed to send message over ws_proxy channel in session sharer: {}",
                   sent.error().kind == sync::SendError<std::string>::Kind::Full ? "Full" : "Disconnected");
    return false;
  }
  return true;
}

void SharerSendPath::send_upstream_message(const protocol::SharerUpstreamMessage& message) {
  if (const auto* event = std::get_if<su::OrderedTerminalEventMessage>(&message)) {
    keep_for_resend(event->event.event_no, event->event.event_type);
  }
  if (state_ != ConnectionState::Established) return;
  send_now(message);
}

void SharerSendPath::send_active_prompt_update(const protocol::ActivePrompt& prompt) {
  send_upstream_message(su::UpdateActivePrompt{{prompt, last_event_no_}});
  last_active_prompt_ = prompt;
}

void SharerSendPath::send_user_role_update(const std::string& user_uid, protocol::Role role) {
  send_upstream_message(su::UpdateUserRole{user_uid, role});
}

void SharerSendPath::send_remove_guest(const std::string& user_uid) { send_upstream_message(su::RemoveGuest{user_uid}); }

void SharerSendPath::send_input_operations(std::string_view buffer_id, std::span<const nlohmann::json> ops) {
  // The operation id needs a participant id; without one nothing is sent and the numbering stays
  // as it is.
  if (!participant_id_) return;
  if (buffer_id != input_buffer_id_) {
    input_buffer_id_ = std::string(buffer_id);
    input_op_no_ = 0;
  }
  std::vector<std::string> texts;
  texts.reserve(ops.size());
  for (const auto& op : ops) {
    try {
      std::string text;
      text.reserve(128);
      text = op.dump();
      texts.push_back(std::move(text));
    } catch (const nlohmann::json::exception& error) {
      logger()->warn("Failed to serialize CRDT operations to send to server: {}", error.what());
      // One operation that cannot be serialized drops the whole batch, before its number is used
      // up.
      return;
    }
  }
  send_upstream_message(
      su::UpdateInput{{protocol::InputOperationId{*participant_id_, input_buffer_id_, input_op_no_}, std::move(texts)}});
  ++input_op_no_;
}

void SharerSendPath::resend_unacknowledged_events(std::uint64_t start) {
  for (std::uint64_t n = start;; ++n) {
    const auto found = unacked_.find(n);
    if (found == unacked_.end()) return;
    if (!send_now(su::OrderedTerminalEventMessage{{n, found->second}})) return;
    // Incrementing the largest number would wrap to 0 and start the walk over from the bottom.
    if (n == std::numeric_limits<std::uint64_t>::max()) return;
  }
}

void SharerSendPath::acknowledge(std::uint64_t event_no) {
  // `upper_bound` is the first number above `event_no`: with 3, 4, 5 held, acknowledging 4 leaves
  // 5.
  unacked_.erase(unacked_.begin(), unacked_.upper_bound(event_no));
}

}  // namespace kivo::terminal::shared_session::sharer
