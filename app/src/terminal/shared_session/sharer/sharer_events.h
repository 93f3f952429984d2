// How the sharer answers what the server and the viewers send: the session's status through its
// lifecycle, and which of a viewer's edits, commands and bytes reach the session.
#pragma once

#include <optional>
#include <string_view>
#include <variant>

#include "terminal/model/terminal_model_shared_session.h"
#include "terminal/shared_session/protocol/participants.h"
#include "terminal/shared_session/protocol/viewer_messages.h"
#include "terminal/shared_session/protocol_values.h"

namespace kivo::terminal::shared_session::sharer {

using model::SharedSessionStatus;

// The status after the server confirmed the session. Only a share still being set up (and whose
// network the manager still holds) goes live: a confirmation that arrives after the sharer
// stopped, or after a failure emptied the cell, must not make the session shared again.
std::optional<SharedSessionStatus> status_after_session_initialized(SharedSessionStatus current,
                                                                    bool network_held);

namespace viewer_request {
// Apply the edits, run the command or write the bytes.
struct Allow {};
// Nothing happens and nothing is sent back (feature off, another block's buffer).
struct Drop {};
// Sent back to the viewer.
struct Reject {
  protocol::RejectionReason reason;
};
// No role known for the participant: logged, nothing sent back.
struct UnknownRole {};
}  // namespace viewer_request
using ViewerRequestDecision =
    std::variant<viewer_request::Allow, viewer_request::Drop, viewer_request::Reject, viewer_request::UnknownRole>;

// What the sharer knows at the moment a request is handled.
struct ViewerRequestFacts {
  bool feature_enabled = false;
  // The request names the active block (for edits: the buffer id is the active block's id).
  bool targets_active_block = false;
  // The active block runs a command that has taken 50 ms or more.
  bool active_block_busy = false;
  // The sender's role in the presence model, none when unknown.
  std::optional<protocol::Role> role;
};

// The role a viewer's request is judged by: the viewer's role in the current list. None for an id
// the list lacks, and for the sharer's own id, which never arrives as a viewer's request.
std::optional<protocol::Role> viewer_role(const protocol::ParticipantList& participants,
                                          std::string_view participant_id);

// The refusal of a write to the PTY in its own wire enum.
protocol::WriteToPtyRequestFailedReason write_to_pty_failure(protocol::RejectionReason reason);

// Edits of the shared input: only for the active block's buffer, and only from an executor; a
// reader's edits are refused, so a viewer who may only watch cannot type into the sharer's input.
ViewerRequestDecision decide_input_update(const ViewerRequestFacts& facts);
// A command: only for the active block, while it is idle, and only from an executor.
ViewerRequestDecision decide_command_execution(const ViewerRequestFacts& facts);
// Bytes for a running program: only while the active block is busy, and only from an executor.
ViewerRequestDecision decide_write_to_pty(const ViewerRequestFacts& facts);

}  // namespace kivo::terminal::shared_session::sharer
