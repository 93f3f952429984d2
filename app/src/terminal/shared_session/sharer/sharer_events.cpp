/*
 * Decides, from facts the caller gathers, what becomes of the session's status and of a viewer's
 * request. Nothing here sends or stores anything; the caller acts on the returned value. Each
 * request is checked for the feature first, then against the active block, and only then by role.
 */
#include "terminal/shared_session/sharer/sharer_events.h"

namespace kivo::terminal::shared_session::sharer {

namespace {

using protocol::RejectionReason;
using protocol::Role;

// Only an executor is allowed. A missing role is kept apart from a refusal, so the caller can tell
// the two cases.
ViewerRequestDecision by_role(const std::optional<Role>& role) {
  if (!role) return viewer_request::UnknownRole{};
  if (*role == Role::Executor) return viewer_request::Allow{};
  return viewer_request::Reject{RejectionReason::InsufficientPermissions};
}

}  // namespace

std::optional<SharedSessionStatus> status_after_session_initialized(SharedSessionStatus current, bool network_held) {
  if (!network_held) return std::nullopt;
  switch (current) {
    case SharedSessionStatus::SharePendingPreBootstrap:
    case SharedSessionStatus::SharePending:
    // Already live maps to itself, so a repeated confirmation gives the same status.
    case SharedSessionStatus::ActiveSharer:
      return SharedSessionStatus::ActiveSharer;
    default:
      return std::nullopt;
  }
}

std::optional<Role> viewer_role(const protocol::ParticipantList& participants, std::string_view participant_id) {
  if (participants.sharer.info.id == participant_id) return std::nullopt;
  for (const auto& viewer : participants.viewers) {
    if (viewer.info.id == participant_id) return viewer.role;
  }
  return std::nullopt;
}

protocol::WriteToPtyRequestFailedReason write_to_pty_failure(RejectionReason reason) {
  return reason == RejectionReason::StaleBuffer ? protocol::WriteToPtyRequestFailedReason::StaleBuffer
                                                : protocol::WriteToPtyRequestFailedReason::InsufficientPermissions;
}

ViewerRequestDecision decide_input_update(const ViewerRequestFacts& facts) {
  if (!facts.feature_enabled || !facts.targets_active_block) return viewer_request::Drop{};
  return by_role(facts.role);
}

ViewerRequestDecision decide_command_execution(const ViewerRequestFacts& facts) {
  if (!facts.feature_enabled) return viewer_request::Drop{};
  // Checked before the role, so a reader's command for a busy block is refused as `StaleBuffer`,
  // not `InsufficientPermissions`.
  if (!facts.targets_active_block || facts.active_block_busy) {
    return viewer_request::Reject{RejectionReason::StaleBuffer};
  }
  return by_role(facts.role);
}

ViewerRequestDecision decide_write_to_pty(const ViewerRequestFacts& facts) {
  if (!facts.feature_enabled) return viewer_request::Drop{};
  // The reverse of the command rule: the same facts never allow both a command and a write.
  if (!facts.active_block_busy) return viewer_request::Reject{RejectionReason::StaleBuffer};
  return by_role(facts.role);
}

}  // namespace kivo::terminal::shared_session::sharer
