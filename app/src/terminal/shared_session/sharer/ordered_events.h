// The sharer's side of the stream: the terminal model's ordered events numbered and put in their
// wire form, and the check of a viewer's request against the viewer's role.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/model/terminal_model_shared_session.h"
#include "terminal/shared_session/protocol/sharer_messages.h"

namespace kivo::terminal::shared_session::sharer {

class OrderedEventNumbering {
 public:
  explicit OrderedEventNumbering(std::uint64_t first = 0) : next_(first) {}
  // PTY output is compressed; a started command is credited to `participant_id`.
  protocol::OrderedTerminalEvent number(const model::OrderedTerminalEvent& event, const std::string& participant_id);
  // The number the next event takes (what an active-prompt change carries).
  std::uint64_t next() const { return next_; }

 private:
  std::uint64_t next_;
};

// Whether a viewer's command, write or input edit may run: only a participant of the current
// list whose role is editor. The server checks too; the sharer does not rely on it.
bool viewer_may_edit(const protocol::ParticipantList& participants, const std::string& participant_id);

// For a viewer's command, write or input edit from a participant who may not edit: the refusal
// to send instead of acting on it. None for any other message, or when the request may run.
std::optional<protocol::SharerUpstreamMessage> refusal_for(const protocol::ParticipantList& participants,
                                                           const protocol::SharerDownstreamMessage& message);

}  // namespace kivo::terminal::shared_session::sharer
