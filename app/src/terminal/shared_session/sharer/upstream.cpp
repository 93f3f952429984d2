/*
 * Writes the sharer's upstream messages as JSON and queues the text on the channel to the socket.
 * A message passes through the send function, which stores ordered events for a resend, checks the
 * connection state and then has the text built and queued. Resending skips the state check and
 * rebuilds the text from the stored events. The participant id, the last event number and the
 * state must be set beforehand, since the messages are filled in or held back by them.
 */
#include "terminal/shared_session/sharer/upstream.h"

#include <limits>

#include "log.h"

namespace kivo::terminal::shared_session::sharer {

namespace {

auto logger() { return kivo::log::get("kivo::terminal::shared_session::sharer::network"); }

// Joins the call operators of several lambdas so that `std::visit` picks one by the type held.
// There is no catch-all among the lambdas below, so a new message or event type without its own
// lambda fails to compile rather than being sent in a wrong form.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// Fields in declaration order: nlohmann's ordered_json keeps insertion order.
using ordered = nlohmann::ordered_json;

// Any role other than executor is written as "Reader".
std::string_view role_name(protocol::Role role) { return role == protocol::Role::Executor ? "Executor" : "Reader"; }
std::string_view reason_name(protocol::RejectionReason reason) {
  return reason == protocol::RejectionReason::StaleBuffer ? "StaleBuffer" : "InsufficientPermissions";
}

// Wraps the content in an object whose single key names the variant: a removed guest becomes
// {"RemoveGuest":{"user_uid":"..."}}.
ordered tag(std::string_view name, ordered content) {
  ordered out = ordered::object();
  out[std::string(name)] = std::move(content);
  return out;
}

// Bytes travel as an array of numbers, so that output that is not UTF-8 survives the JSON.
ordered bytes_json(const std::string& bytes) {
  // Made an array up front: a default value would be null, and empty bytes must come out as [].
  ordered out = ordered::array();
  // Read as unsigned, so the byte 0xFF is written as 255 and not as -1 where `char` is signed.
  for (unsigned char c : bytes) out.push_back(c);
  return out;
}

// The inner tag of an ordered event: the output "hi" becomes {"PtyBytesRead":[104,105]}. Unlike
// the byte events, a resize carries an object with named sizes.
ordered event_json(const OrderedTerminalEventType& event) {
  return std::visit(Overloaded{
                        [](const ordered_event_type::PtyBytesRead& e) { return tag("PtyBytesRead", bytes_json(e.bytes)); },
                        [](const ordered_event_type::CommandExecutionStarted& e) {
                          return tag("CommandExecutionStarted", bytes_json(e.bytes));
                        },
                        [](const ordered_event_type::CommandExecutionFinished& e) {
                          return tag("CommandExecutionFinished", bytes_json(e.bytes));
                        },
                        [](const ordered_event_type::Resize& e) {
                          ordered size = ordered::object();
                          size["num_rows"] = e.num_rows;
                          size["num_cols"] = e.num_cols;
                          return tag("Resize", std::move(size));
                        },
                    },
                    event);
}

ordered operation_id_json(const InputOperationId& id) {
  ordered out = ordered::object();
  out["participant_id"] = id.participant_id;
  out["buffer_id"] = id.buffer_id;
  out["op_no"] = id.op_no;
  return out;
}

}  // namespace

std::string to_json(const SharerUpstreamMessage& message) {
  const ordered body = std::visit(
      Overloaded{
          [](const upstream::Ping& m) { return tag("Ping", ordered{{"data", m.data}}); },
          [](const upstream::EndSession& m) { return tag("EndSession", ordered{{"reason", m.reason}}); },
          [](const upstream::UpdateActivePrompt& m) {
            ordered content = ordered::object();
            // The key is written even without a prompt, with null as its value, so that clearing
            // the prompt is told apart from not mentioning it.
            content["active_prompt"] = m.active_prompt ? ordered(*m.active_prompt) : ordered(nullptr);
            content["last_event_no"] = m.last_event_no;
            return tag("UpdateActivePrompt", std::move(content));
          },
          [](const upstream::OrderedTerminalEvent& m) {
            ordered content = ordered::object();
            content["event_no"] = m.event_no;
            content["event_type"] = event_json(m.event_type);
            return tag("OrderedTerminalEvent", std::move(content));
          },
          [](const upstream::UpdateUserRole& m) {
            ordered content = ordered::object();
            content["user_uid"] = m.user_uid;
            content["role"] = role_name(m.role);
            return tag("UpdateUserRole", std::move(content));
          },
          [](const upstream::UpdateInput& m) {
            ordered content = ordered::object();
            content["id"] = operation_id_json(m.id);
            // Each operation is already JSON text, so this is an array of strings, and the
            // receiver has to parse each string once more.
            content["ops"] = m.ops;
            return tag("UpdateInput", std::move(content));
          },
          [](const upstream::RejectInputUpdate& m) {
            ordered content = ordered::object();
            content["id"] = operation_id_json(m.id);
            content["reason"] = reason_name(m.reason);
            return tag("RejectInputUpdate", std::move(content));
          },
          [](const upstream::RejectCommandExecutionRequest& m) {
            ordered content = ordered::object();
            content["id"] = m.id;
            content["participant_id"] = m.participant_id;
            content["reason"] = reason_name(m.reason);
            return tag("RejectCommandExecutionRequest", std::move(content));
          },
          [](const upstream::RejectWriteToPtyRequest& m) {
            // Here the participant id sits inside the id object together with the operation
            // number, while a rejected command carries it beside its id.
            ordered id = ordered::object();
            id["participant_id"] = m.id.participant_id;
            id["op_no"] = m.id.op_no;
            ordered content = ordered::object();
            content["id"] = std::move(id);
            content["reason"] = reason_name(m.reason);
            return tag("RejectWriteToPtyRequest", std::move(content));
          },
          [](const upstream::RemoveGuest& m) { return tag("RemoveGuest", ordered{{"user_uid", m.user_uid}}); },
      },
      message);
  // Compact text on one line. `dump` throws on a string that is not valid UTF-8, so text fields
  // such as the prompt must hold valid UTF-8.
  return body.dump();
}

void SharerSendPath::keep_for_resend(std::uint64_t event_no, const OrderedTerminalEventType& event) {
  // Storing a number again replaces its event and leaves the size as it was, so a repeat never
  // pushes out another event.
  unacked_.insert_or_assign(event_no, event);
  if (unacked_.size() <= unacked_limit_) return;
  std::uint64_t dropped = 0;
  while (unacked_.size() > unacked_limit_) {
    // The map is sorted by number, so its first entry is the oldest event. With a limit of 2 and
    // 10, 11 held, adding 12 removes 10 and counts one drop.
    unacked_.erase(unacked_.begin());
    ++dropped;
  }
  dropped_unacked_ += dropped;
  logger()->warn("Dropped {} unacknowledged terminal event(s) while offline ({} dropped in this session)", dropped,
                 dropped_unacked_);
}

// True means the text was taken by the channel, not that it was written to the socket or received.
// The state is not checked here; that is left to the callers.
bool SharerSendPath::send_now(const SharerUpstreamMessage& message) {
  if (auto sent = ws_proxy_.try_send(to_json(message)); !sent) {
    logger()->warn("Failed to send message over ws_proxy channel in session sharer: {}",
                   sent.error().kind == sync::SendError<std::string>::Kind::Full ? "Full" : "Disconnected");
    return false;
  }
  return true;
}

void SharerSendPath::send_upstream_message(SharerUpstreamMessage message) {
  if (const auto* event = std::get_if<upstream::OrderedTerminalEvent>(&message)) {
    // Comes before the state check: an event made while offline must be in the map, or a later
    // resend would stop at its missing number.
    keep_for_resend(event->event_no, event->event_type);
  }
  if (state_ != ConnectionState::Established) return;
  // The result can be ignored for an ordered event, which stays in the map. Any other message has
  // no stored copy and is not tried again.
  send_now(message);
}

void SharerSendPath::send_active_prompt_update(std::optional<std::string> prompt) {
  // The prompt is copied into the message and moved into the member only afterwards; the other way
  // round the message would carry a moved-from value. It is remembered even when the state kept
  // the message from leaving.
  send_upstream_message(upstream::UpdateActivePrompt{prompt, last_event_no_});
  last_active_prompt_ = std::move(prompt);
}

void SharerSendPath::send_user_role_update(std::string user_uid, protocol::Role role) {
  send_upstream_message(upstream::UpdateUserRole{std::move(user_uid), role});
}

void SharerSendPath::send_remove_guest(std::string user_uid) {
  send_upstream_message(upstream::RemoveGuest{std::move(user_uid)});
}

void SharerSendPath::send_input_operations(std::string_view buffer_id, std::span<const nlohmann::json> ops) {
  if (!participant_id_) return;
  if (buffer_id != input_buffer_id_) {
    // Numbers count within one buffer: two updates of one buffer take 0 and 1, and the first
    // update of the next buffer takes 0 again.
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
      // Leaves before the number is advanced, so the next batch that succeeds takes it and no gap
      // appears.
      return;
    }
  }
  // The whole batch travels under one operation number, however many operations it holds.
  send_upstream_message(upstream::UpdateInput{InputOperationId{*participant_id_, input_buffer_id_, input_op_no_},
                                              std::move(texts)});
  ++input_op_no_;
}

void SharerSendPath::resend_unacknowledged_events(std::uint64_t start) {
  for (std::uint64_t n = start;; ++n) {
    const auto found = unacked_.find(n);
    // Stops at the first gap: with 4, 5, 7 held and a start of 4, it sends 4 and 5 but not 7,
    // which keeps the resent numbers consecutive.
    if (found == unacked_.end()) return;
    // A channel that refuses one event ends the walk, so no later event overtakes it. All of them
    // stay stored until acknowledged.
    if (!send_now(upstream::OrderedTerminalEvent{n, found->second})) return;
    // Checked before the increment, which would wrap the largest number to 0.
    if (n == std::numeric_limits<std::uint64_t>::max()) return;
  }
}

void SharerSendPath::acknowledge(std::uint64_t event_no) {
  // Removes everything up to and including `event_no`, whether or not that number is itself still
  // held; repeating an acknowledgement removes nothing more.
  unacked_.erase(unacked_.begin(), unacked_.upper_bound(event_no));
}

}  // namespace kivo::terminal::shared_session::sharer
