/*
 * Decides which event a click or a closing of the role change modal turns into. The functions keep
 * no state: they check the ids in the RoleChangeModalState they are given, log a warning when one
 * is absent, and copy what they need into the event, so the event does not depend on the state
 * afterwards.
 */
#include "terminal/shared_session/role_change_modal.h"

#include "log.h"

namespace kivo::terminal::shared_session::role_change_modal {

namespace {

void warn(std::string_view message) {
  log::get("kivo::terminal::shared_session::role_change_modal")->warn("{}", message);
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

std::string viewer_title(Role role) {
  return std::string("You have requested ") + (role == Role::Editor ? "edit" : "view") + " mode";
}

std::string viewer_waiting_line(const std::string& sharer_name) { return "Waiting for " + sharer_name + "..."; }

std::optional<RoleChangeModalEvent> cancel_request(const RoleChangeModalState& state) {
  // The other body has no request to cancel, so this is a quiet no-op rather than a warning.
  if (state.body != RoleChangeModalState::Body::ViewerRequest) return std::nullopt;
  if (!state.terminal_pane_id) {
    warn("Tried to close role request modal when no terminal pane ID was present");
    return std::nullopt;
  }
  if (!state.role_request_id) {
    warn("Tried to cancel role request when no role request ID was present");
    // Without a request id there is nothing to name in a cancellation, but the modal can still be
    // closed. The flag is false here and true when the modal is dismissed through close().
    return role_change_event::Close{false};
  }
  return role_change_event::CancelRequest{*state.role_request_id, *state.terminal_pane_id};
}

std::optional<RoleChangeModalEvent> grant_role(const RoleChangeModalState& state, GrantChoice choice) {
  if (!choice) {
    // CancelGrant carries no pane, yet the pane id is still required: without it even a cancel
    // gives no event.
    if (!state.terminal_pane_id) {
      warn("Tried to cancel role grant when no terminal pane ID was present");
      return std::nullopt;
    }
    return role_change_event::CancelGrant{};
  }
  if (!state.terminal_pane_id) {
    warn("Tried to grant role when no terminal pane ID was present");
    return std::nullopt;
  }
  if (!state.participant_id) {
    warn("Tried to grant role without participant ID");
    return std::nullopt;
  }
  return role_change_event::GrantRole{*state.participant_id, *state.terminal_pane_id, *choice};
}

std::optional<RoleChangeModalEvent> close(const RoleChangeModalState& state, const CloseReason& reason) {
  if (!state.terminal_pane_id) {
    warn("Tried to close role request modal when no terminal pane ID was present");
    return std::nullopt;
  }
  // Copied out once after the check, so the visitors below can use it without testing the optional
  // again.
  const PaneId pane = *state.terminal_pane_id;
  // The lambdas name RoleChangeModalEvent as their return type because std::visit needs one common
  // type, while each builds a different alternative.
  return std::visit(Overloaded{
                        [&](const close_reason::WithTexts& r) -> RoleChangeModalEvent {
                          return role_change_event::ClosedWithTexts{r.first, r.second, pane};
                        },
                        [&](const close_reason::WithTextsAndCode& r) -> RoleChangeModalEvent {
                          return role_change_event::ClosedWithTextsAndCode{r.first, r.second, r.code, pane};
                        },
                        [](const close_reason::Dismissed&) -> RoleChangeModalEvent {
                          return role_change_event::Close{true};
                        },
                    },
                    reason);
}

}  // namespace kivo::terminal::shared_session::role_change_modal
