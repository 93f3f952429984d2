#include "terminal/shared_session/sharer/ordered_events.h"

#include "terminal/shared_session/platform/lz4_block.h"

namespace kivo::terminal::shared_session::sharer {

protocol::OrderedTerminalEvent OrderedEventNumbering::number(const model::OrderedTerminalEvent& event,
                                                             const std::string& participant_id) {
  protocol::OrderedTerminalEvent out;
  out.event_no = next_++;
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, model::ordered_event::PtyBytesRead>) {
          out.event_type = protocol::event_type::PtyBytesRead{
              platform::compress_pty_bytes(e.bytes ? std::string_view(*e.bytes) : std::string_view())};
        } else if constexpr (std::is_same_v<T, model::ordered_event::CommandExecutionStarted>) {
          out.event_type = protocol::event_type::CommandExecutionStarted{participant_id};
        } else if constexpr (std::is_same_v<T, model::ordered_event::CommandFinished>) {
          out.event_type = protocol::event_type::CommandExecutionFinished{e.value.next_block_id};
        } else {
          out.event_type = protocol::event_type::Resize{{e.rows, e.columns}};
        }
      },
      event);
  return out;
}

bool viewer_may_edit(const protocol::ParticipantList& participants, const std::string& participant_id) {
  if (participants.sharer.info.id == participant_id) return false;
  for (const auto& viewer : participants.viewers) {
    if (viewer.info.id == participant_id) return viewer.role == protocol::Role::Executor;
  }
  return false;
}

std::optional<protocol::SharerUpstreamMessage> refusal_for(const protocol::ParticipantList& participants,
                                                           const protocol::SharerDownstreamMessage& message) {
  namespace sd = protocol::sharer_downstream;
  namespace su = protocol::sharer_upstream;
  if (const auto* command = std::get_if<sd::CommandExecutionRequested>(&message)) {
    if (viewer_may_edit(participants, command->participant_id)) return std::nullopt;
    return su::RejectCommandExecutionRequest{command->id, command->participant_id,
                                             protocol::RejectionReason::InsufficientPermissions};
  }
  if (const auto* write = std::get_if<sd::WriteToPtyRequested>(&message)) {
    if (viewer_may_edit(participants, write->id.participant_id)) return std::nullopt;
    return su::RejectWriteToPtyRequest{write->id, protocol::WriteToPtyRequestFailedReason::InsufficientPermissions};
  }
  if (const auto* input = std::get_if<sd::InputUpdated>(&message)) {
    if (viewer_may_edit(participants, input->update.id.participant_id)) return std::nullopt;
    return su::RejectInputUpdate{input->update.id, protocol::InputUpdateRejectedReason::InsufficientPermissions};
  }
  return std::nullopt;
}

}  // namespace kivo::terminal::shared_session::sharer
