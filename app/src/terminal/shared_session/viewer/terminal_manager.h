// The model behind a pane that views somebody else's shared session: what the viewer's network
// model reports becomes terminal-view, presence and permission updates and the user's notices;
// the pane's own actions become requests to the server, checked against the viewer's role.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "editor/view/model/buffer/buffer.h"
#include "interned_text/interned_text.h"
#include "terminal/model/terminal_model.h"
#include "terminal/shared_session/protocol/viewer_messages.h"

namespace kivo::terminal::shared_session::viewer {

enum class JoinFailureKind : std::uint8_t {
  Other,
  ConnectionFailed,
  SessionNotFound,
  InvalidLink,
  ParticipantLimitReached,
  NoAccess
};
JoinFailureKind join_failure_kind(protocol::FailedToJoinReason reason);
std::string_view join_failure_text(JoinFailureKind kind);

namespace network_event {
struct JoinedSuccessfully {
  std::string viewer_id;
  protocol::ActivePrompt active_prompt;
  std::shared_ptr<const protocol::ParticipantList> participant_list;
  std::shared_ptr<const std::string> input_replica_id;
  kivo_core::interned_text::Key viewer_firebase_uid = 0;
};
struct FailedToJoin {
  JoinFailureKind reason = JoinFailureKind::Other;
};
struct FailedToRejoin {};
struct SessionEnded {
  protocol::SessionEndedReason reason;
};
struct ActivePromptUpdated {
  protocol::ActivePromptUpdate update;
};
struct Reconnecting {};
struct ParticipantListUpdated {
  std::shared_ptr<const protocol::ParticipantList> list;
};
struct ParticipantPresenceUpdated {
  protocol::ParticipantPresenceUpdate update;
};
struct Rejoined {};
struct ParticipantRoleChanged {
  std::string participant_id;
  protocol::ParticipantRoleChangedReason reason;
  protocol::Role role;
};
struct InputUpdated {
  std::string buffer_id;
  std::vector<editor::buffer::Operation> operations;
};
struct RoleRequestInFlight {
  std::string request_id;
};
struct RoleRequestResponse {
  std::optional<protocol::Role> granted;
};
struct CommandExecutionRequestFailed {
  protocol::CommandExecutionRequestFailedReason reason;
};
struct WriteToPtyRequestFailed {
  protocol::WriteToPtyRequestFailedReason reason;
};
struct ViewerRemoved {};
struct LinkAccessLevelUpdated {
  std::optional<protocol::Role> role;
};
struct TeamAccessLevelUpdated {
  std::string team_uid;
  std::optional<protocol::TeamAclData> team_acl;
};
}  // namespace network_event
namespace ne = network_event;
using ViewerNetworkEvent =
    std::variant<ne::JoinedSuccessfully, ne::FailedToJoin, ne::FailedToRejoin, ne::SessionEnded, ne::ActivePromptUpdated,
                 ne::Reconnecting, ne::ParticipantListUpdated, ne::ParticipantPresenceUpdated, ne::Rejoined,
                 ne::ParticipantRoleChanged, ne::InputUpdated, ne::RoleRequestInFlight, ne::RoleRequestResponse,
                 ne::CommandExecutionRequestFailed, ne::WriteToPtyRequestFailed, ne::ViewerRemoved,
                 ne::LinkAccessLevelUpdated, ne::TeamAccessLevelUpdated>;

// What the manager needs of the pane's terminal view.
class ViewerTerminalView {
 public:
  virtual ~ViewerTerminalView() = default;
  // The one kind of toast all shared-session notices use.
  virtual void show_toast(std::string text) = 0;
  virtual void join_as_viewer(const std::string& viewer_id, kivo_core::interned_text::Key uid,
                              std::shared_ptr<const std::string> input_replica_id,
                              const protocol::ParticipantList& participants) = 0;
  virtual bool has_session_state() const = 0;
  virtual void update_participants(const protocol::ParticipantList& participants) = 0;
  virtual void update_presence(const protocol::ParticipantPresenceUpdate& update) = 0;
  virtual void set_reconnecting_banner(bool shown) = 0;
  virtual void on_role_changed(const std::string& participant_id, protocol::ParticipantRoleChangedReason reason,
                               protocol::Role role) = 0;
  virtual void on_role_request_in_flight(const std::string& request_id) = 0;
  virtual void on_role_request_response(std::optional<protocol::Role> granted) = 0;
  virtual void apply_remote_input(const std::string& buffer_id,
                                  const std::vector<editor::buffer::Operation>& operations) = 0;
  // Puts the command handed over for remote execution back into the input.
  virtual void restore_pending_command() = 0;
  virtual void end_session() = 0;
  virtual void apply_active_prompt(const protocol::ActivePrompt& prompt) = 0;
};

// The pane's own events that become requests to the server.
namespace view_event {
struct ExecuteCommand {
  bool from_shared_session = true;  // false: another source asked, which a viewer never serves
  std::string buffer_id;
  std::string command;
};
struct SharedInputEdited {
  std::string buffer_id;
  std::vector<std::string> operations;  // encoded, one text per operation
};
struct RequestRole {
  protocol::Role role;
};
struct CancelRoleRequest {
  std::string request_id;
};
struct SelectionChanged {
  protocol::Selection selection;
  std::uint64_t event_no = 0;
};
struct ReconnectSharedSession {};
}  // namespace view_event
using TerminalViewEvent = std::variant<view_event::ExecuteCommand, view_event::SharedInputEdited, view_event::RequestRole,
                                       view_event::CancelRoleRequest, view_event::SelectionChanged,
                                       view_event::ReconnectSharedSession>;
// What the pane does with a view event: nothing, send a message, or connect again.
struct RestartConnection {};
using ViewEventOutcome = std::variant<std::monostate, protocol::ViewerUpstreamMessage, RestartConnection>;

class ViewerTerminalManager {
 public:
  ViewerTerminalManager(std::shared_ptr<model::TerminalModel> model, std::weak_ptr<ViewerTerminalView> view)
      : model_(std::move(model)), view_(std::move(view)) {}

  void handle_event(const ViewerNetworkEvent& event);

  // The pane's own actions. Each gives the message to send, or none when the viewer's role does
  // not allow it (a reader's Enter sends no command and writes nothing to the sharer's PTY).
  std::optional<protocol::ViewerUpstreamMessage> execute_command(std::string buffer_id, std::string command) const;
  std::optional<protocol::ViewerUpstreamMessage> write_to_pty(const std::string& participant_id, std::string bytes);
  std::optional<protocol::ViewerUpstreamMessage> update_input(protocol::InputUpdate update) const;

  // `active_block_id`: the id of the block list's last block, whose input is the shared one.
  ViewEventOutcome handle_terminal_view_event(const TerminalViewEvent& event, std::string_view active_block_id);

  // Whether the pane's status lets the viewer edit.
  bool may_edit() const;

 private:
  void end_viewer_session(const std::shared_ptr<ViewerTerminalView>& view);
  // A joined viewer's role as the model keeps it; nothing before the join or after the end.
  void apply_own_role(protocol::Role role);

  std::shared_ptr<model::TerminalModel> model_;
  std::weak_ptr<ViewerTerminalView> view_;
  std::uint64_t write_op_no_ = 0;
  std::string viewer_id_;
  std::string input_buffer_id_;
  std::uint64_t input_op_no_ = 0;
  std::optional<protocol::Selection> last_selection_;
};

}  // namespace kivo::terminal::shared_session::viewer
