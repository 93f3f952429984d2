/*
 * Turns the session's network events into view calls, model status and notices, and turns the
 * pane's own actions into messages for the server. It sends nothing itself: the action methods
 * return the message, and the caller passes it on. The viewer's role lives in the model's
 * shared-session status, written on join, role change and end, and read back by `may_edit` before
 * an edit is let through. That status is read and written under the model's lock, which is
 * released before the view is called. The join event must come first, since it records the viewer
 * id that later role changes and input updates rely on.
 */
#include "terminal/shared_session/viewer/terminal_manager.h"

#include <mutex>

#include "features/feature_flag.h"
#include "log.h"

namespace kivo::terminal::shared_session::viewer {
namespace {

constexpr std::string_view log_target = "kivo::terminal::shared_session::viewer::terminal_manager";
// One wording for both refusals, of a command and of a write to the PTY.
constexpr std::string_view kInsufficientPermissions = "Insufficient permissions. Please request edit access.";

}  // namespace

// `ConnectionFailed` does not come from here: the session reports it itself when no connection
// could be made, as the server then gave no reason.
JoinFailureKind join_failure_kind(protocol::FailedToJoinReason reason) {
  using R = protocol::FailedToJoinReason;
  switch (reason) {
    case R::SessionNotFound: return JoinFailureKind::SessionNotFound;
    case R::WrongPassword: return JoinFailureKind::InvalidLink;
    case R::MaxNumberOfParticipantsReached: return JoinFailureKind::ParticipantLimitReached;
    case R::SessionNotAccessible: return JoinFailureKind::NoAccess;
    // These say nothing a user could act on, so they share the general text. With no `default`, a
    // compiler that warns about unhandled enumerators can point out a new reason.
    case R::Invalid:
    case R::InternalServerError: break;
  }
  return JoinFailureKind::Other;
}

// The views point at string literals, so they stay valid for the life of the program.
std::string_view join_failure_text(JoinFailureKind kind) {
  switch (kind) {
    case JoinFailureKind::Other: return "Failed to join shared session.";
    case JoinFailureKind::ConnectionFailed: return "Failed to connect. Please try again later.";
    case JoinFailureKind::SessionNotFound: return "Shared session not found.";
    case JoinFailureKind::InvalidLink: return "Invalid session sharing link.";
    case JoinFailureKind::ParticipantLimitReached:
      return "The maximum number of participants for this shared session has been reached.";
    case JoinFailureKind::NoAccess: return "You don't have access to this link.";
  }
  // Reached only by a value outside the enumerators.
  return "Failed to join shared session.";
}

// Takes the model's lock, so it is called here only while that lock is not held. The answer can be
// out of date as soon as the lock is released; the server may still refuse, which comes back as a
// failed request.
bool ViewerTerminalManager::may_edit() const {
  std::lock_guard guard(model_->lock());
  return model_->shared_session_status() == model::SharedSessionStatus::ActiveExecutor;
}

void ViewerTerminalManager::apply_own_role(protocol::Role role) {
  std::lock_guard guard(model_->lock());
  // The check and the change share one lock, so a session that ends on another thread cannot be
  // set active again in between.
  if (!model::is_active_viewer(model_->shared_session_status())) return;
  model_->set_shared_session_status(role == protocol::Role::Executor ? model::SharedSessionStatus::ActiveExecutor
                                                                     : model::SharedSessionStatus::ActiveReader);
}

// The view is told before the lock is taken, so its handler may lock the model. From the new
// status on, `may_edit` is false and the action methods give no message.
void ViewerTerminalManager::end_viewer_session(const std::shared_ptr<ViewerTerminalView>& view) {
  if (view) view->end_session();
  std::lock_guard guard(model_->lock());
  model_->set_shared_session_status(model::SharedSessionStatus::FinishedViewer);
}

void ViewerTerminalManager::handle_event(const ViewerNetworkEvent& event) {
  // The prompt reaches the model even when the view has gone.
  if (const auto* prompt = std::get_if<ne::ActivePromptUpdated>(&event)) {
    if (auto view = view_.lock()) view->apply_active_prompt(prompt->update.active_prompt);
    return;
  }
  // Locked once for the whole event, which keeps the view alive until the handler returns. With
  // the view gone, the event is dropped and the model's status stays as it is.
  auto view = view_.lock();
  if (!view) return;
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, ne::JoinedSuccessfully>) {
          view->apply_active_prompt(e.active_prompt);
          viewer_id_ = e.viewer_id;
          {
            std::lock_guard guard(model_->lock());
            const auto role = e.participant_list ? e.participant_list->role_of_user(kivo_core::interned_text::resolve(e.viewer_firebase_uid)) : std::nullopt;
            // Only a listed executor may edit at once. A missing list, or a user with no role in
            // it, gives a reader, the lesser right. The inner scope ends the lock before the view
            // is called below.
            model_->set_shared_session_status(role == protocol::Role::Executor
                                                  ? model::SharedSessionStatus::ActiveExecutor
                                                  : model::SharedSessionStatus::ActiveReader);
          }
          if (e.participant_list) view->join_as_viewer(e.viewer_id, e.viewer_firebase_uid, e.input_replica_id,
                                                       *e.participant_list);
        } else if constexpr (std::is_same_v<T, ne::FailedToJoin>) {
          view->show_toast(std::string(join_failure_text(e.reason)));
        } else if constexpr (std::is_same_v<T, ne::FailedToRejoin>) {
          end_viewer_session(view);
          view->show_toast("Failed to reconnect. Please try again later.");
        } else if constexpr (std::is_same_v<T, ne::SessionEnded>) {
          end_viewer_session(view);
          // Any other reason ends the session without a notice.
          if (e.reason == protocol::SessionEndedReason::InternalServerError) {
            view->show_toast("Something went wrong. Please ask sharer to reshare to continue.");
          } else if (e.reason == protocol::SessionEndedReason::InactivityLimitReached) {
            view->show_toast("Sharing ended due to sharer inactivity");
          }
        } else if constexpr (std::is_same_v<T, ne::Reconnecting>) {
          view->set_reconnecting_banner(true);
        } else if constexpr (std::is_same_v<T, ne::ParticipantListUpdated>) {
          if (e.list) view->update_participants(*e.list);
        } else if constexpr (std::is_same_v<T, ne::ParticipantPresenceUpdated>) {
          view->update_presence(e.update);
        } else if constexpr (std::is_same_v<T, ne::Rejoined>) {
          view->set_reconnecting_banner(false);
        } else if constexpr (std::is_same_v<T, ne::ParticipantRoleChanged>) {
          // Role changes of other participants also arrive here, and reach the view but not the
          // model's status.
          const bool own = view->has_session_state() && e.participant_id == viewer_id_;
          // `may_edit` has to be asked before `apply_own_role` below: afterwards the status is
          // already reader, and the notice would not show. It also keeps a viewer who could not
          // edit from being told that editing was revoked.
          if (own && e.reason == protocol::ParticipantRoleChangedReason::InactivityLimitReached &&
              e.role == protocol::Role::Reader && may_edit()) {
            view->show_toast("Editing permissions were revoked because the sharer is idle");
          }
          view->on_role_changed(e.participant_id, e.reason, e.role);
          // The pane's own requests follow the role the server gave it.
          if (own) apply_own_role(e.role);
        } else if constexpr (std::is_same_v<T, ne::InputUpdated>) {
          // The same flag gates the pane's own shared edits, so with it off input flows in neither
          // direction.
          if (kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::SharedSessionRealTimeCollabInput)) {
            view->apply_remote_input(e.buffer_id, e.operations);
          }
        } else if constexpr (std::is_same_v<T, ne::RoleRequestInFlight>) {
          view->on_role_request_in_flight(e.request_id);
        } else if constexpr (std::is_same_v<T, ne::RoleRequestResponse>) {
          // The model takes the role before the view hears of it, so a view that asks `may_edit`
          // in its handler gets the new answer. A refusal carries no role and leaves the status
          // alone, but the view is still told.
          if (e.granted && view->has_session_state()) apply_own_role(*e.granted);
          view->on_role_request_response(e.granted);
        } else if constexpr (std::is_same_v<T, ne::CommandExecutionRequestFailed>) {
          if (e.reason == protocol::RejectionReason::InsufficientPermissions) {
            view->show_toast(std::string(kInsufficientPermissions));
          } else {
            view->show_toast("Failed to execute command. Please try again.");
          }
          // Either way the command did not run: the user gets it back rather than losing it.
          view->restore_pending_command();
        } else if constexpr (std::is_same_v<T, ne::WriteToPtyRequestFailed>) {
          if (e.reason == protocol::WriteToPtyRequestFailedReason::InsufficientPermissions) {
            view->show_toast(std::string(kInsufficientPermissions));
          } else {
            view->show_toast("Failed to make edit. Please try again.");
          }
        } else if constexpr (std::is_same_v<T, ne::ViewerRemoved>) {
          end_viewer_session(view);
          view->show_toast("Your access to the session was removed. Please ask sharer to reshare to continue.");
        } else {
          // Link and team access: the permission manager's, once the view has joined.
          (void)e;
        }
      },
      event);
}

ViewEventOutcome ViewerTerminalManager::handle_terminal_view_event(const TerminalViewEvent& event,
                                                                  std::string_view active_block_id) {
  namespace u = protocol::viewer_upstream;
  // Asked anew for each event rather than remembered.
  const auto collab = [] {
    return kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::SharedSessionRealTimeCollabInput);
  };
  return std::visit(
      [&](const auto& e) -> ViewEventOutcome {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, view_event::ExecuteCommand>) {
          if (!e.from_shared_session) {
            log::get(log_target)->warn(
                "Got a TerminalViewEvent::ExecuteCommand in viewer::TerminalManager where the source was not SharedSession");
            return std::monostate{};
          }
          // Three gates: the flag, the buffer of the active block, and the role. A command typed
          // for a block that is no longer the last one is dropped without a notice.
          if (!collab() || e.buffer_id != active_block_id || !may_edit()) return std::monostate{};
          return protocol::ViewerUpstreamMessage(u::ExecuteCommand{e.buffer_id, e.command});
        } else if constexpr (std::is_same_v<T, view_event::SharedInputEdited>) {
          // The gates stand before the numbering, so an edit that is held back uses up no number.
          if (!collab() || e.buffer_id != active_block_id || !may_edit()) return std::monostate{};
          // Each buffer numbers its updates from 0.
          if (e.buffer_id != input_buffer_id_) {
            input_buffer_id_ = e.buffer_id;
            input_op_no_ = 0;
          }
          // The number goes up after use: two edits in one buffer carry 0 and 1, and the first
          // edit in the next buffer carries 0 again.
          return protocol::ViewerUpstreamMessage(
              u::UpdateInput{{{viewer_id_, e.buffer_id, input_op_no_++}, e.operations}});
        } else if constexpr (std::is_same_v<T, view_event::RequestRole>) {
          // Not checked against the role, since a reader is the one who needs to ask.
          return protocol::ViewerUpstreamMessage(u::RequestRole{e.role});
        } else if constexpr (std::is_same_v<T, view_event::CancelRoleRequest>) {
          return protocol::ViewerUpstreamMessage(u::CancelRoleRequest{e.request_id});
        } else if constexpr (std::is_same_v<T, view_event::SelectionChanged>) {
          // Only the selection is compared: the same one with a higher `event_no` sends nothing.
          // The first is sent in any case, because nothing is remembered yet. Readers share their
          // selection too.
          if (last_selection_ == e.selection) return std::monostate{};
          last_selection_ = e.selection;
          return protocol::ViewerUpstreamMessage(u::UpdateSelection{{e.selection, e.event_no}});
        } else {
          // Only the reconnect event is left for this branch. A new alternative in
          // `TerminalViewEvent` would also land here and restart the connection, so give it a
          // branch of its own.
          return RestartConnection{};
        }
      },
      event);
}

// Checks the role alone; unlike the view-event path it looks at neither the flag nor the active
// block, which is left to the caller.
std::optional<protocol::ViewerUpstreamMessage> ViewerTerminalManager::execute_command(std::string buffer_id,
                                                                                      std::string command) const {
  if (!may_edit()) return std::nullopt;
  return protocol::ViewerUpstreamMessage(protocol::viewer_upstream::ExecuteCommand{std::move(buffer_id), std::move(command)});
}

// A refused write returns before the counter moves, so allowed writes are numbered without gaps:
// 0, 1, 2. The counter belongs to the manager and is not reset by a rejoin.
std::optional<protocol::ViewerUpstreamMessage> ViewerTerminalManager::write_to_pty(const std::string& participant_id,
                                                                                   std::string bytes) {
  if (!may_edit()) return std::nullopt;
  return protocol::ViewerUpstreamMessage(
      protocol::viewer_upstream::WriteToPty{{participant_id, write_op_no_++}, std::move(bytes)});
}

// The update arrives with its id already filled in, so `input_op_no_` is neither used nor
// advanced.
std::optional<protocol::ViewerUpstreamMessage> ViewerTerminalManager::update_input(protocol::InputUpdate update) const {
  if (!may_edit()) return std::nullopt;
  return protocol::ViewerUpstreamMessage(protocol::viewer_upstream::UpdateInput{std::move(update)});
}

}  // namespace kivo::terminal::shared_session::viewer
