// The modal through which a shared session's viewer asks the sharer for another role and the
// sharer grants it: which body it shows, and the event each choice turns into.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace kivo::terminal::shared_session {

enum class Role : std::uint8_t { Viewer = 0, Editor = 1 };

using PaneId = std::uint64_t;

struct RoleChangeModalState {
  std::optional<PaneId> terminal_pane_id;
  enum class Body { SharerGrant, ViewerRequest } body = Body::SharerGrant;
  std::optional<std::string> role_request_id;
  std::optional<std::string> participant_id;
  // Viewer's body.
  Role requested_role = Role::Editor;
  std::string sharer_name;
};

namespace role_change_event {
struct CancelRequest {
  std::string role_request_id;
  PaneId pane_id;
};
struct Close {
  bool flag;
};
struct CancelGrant {};
struct GrantRole {
  std::string participant_id;
  PaneId pane_id;
  Role role;
};
// The two closing reasons that carry texts, passed on with the pane.
struct ClosedWithTexts {
  std::string first;
  std::string second;
  PaneId pane_id;
};
struct ClosedWithTextsAndCode {
  std::string first;
  std::string second;
  std::uint8_t code;
  PaneId pane_id;
};
}  // namespace role_change_event
using RoleChangeModalEvent =
    std::variant<role_change_event::CancelRequest, role_change_event::Close, role_change_event::CancelGrant,
                 role_change_event::GrantRole, role_change_event::ClosedWithTexts, role_change_event::ClosedWithTextsAndCode>;

namespace close_reason {
struct WithTexts {
  std::string first;
  std::string second;
};
struct WithTextsAndCode {
  std::string first;
  std::string second;
  std::uint8_t code;
};
struct Dismissed {};
}  // namespace close_reason
using CloseReason = std::variant<close_reason::WithTexts, close_reason::WithTextsAndCode, close_reason::Dismissed>;

// The sharer's choice: a role to grant, or cancel (nullopt).
using GrantChoice = std::optional<Role>;

namespace role_change_modal {

// "You have requested edit mode" / "... view mode".
std::string viewer_title(Role role);
// "Waiting for <name>...".
std::string viewer_waiting_line(const std::string& sharer_name);

// Each handler answers at most one event; a missing id is logged as a warning instead.
std::optional<RoleChangeModalEvent> cancel_request(const RoleChangeModalState& state);
std::optional<RoleChangeModalEvent> grant_role(const RoleChangeModalState& state, GrantChoice choice);
std::optional<RoleChangeModalEvent> close(const RoleChangeModalState& state, const CloseReason& reason);

}  // namespace role_change_modal
}  // namespace kivo::terminal::shared_session
