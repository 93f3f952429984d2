// What a viewer sends to the session-sharing server and what the server sends it: one compact
// JSON text per websocket text message.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "terminal/shared_session/protocol/input_updates.h"
#include "terminal/shared_session/protocol/participants.h"
#include "terminal/shared_session/protocol/scrollback.h"

namespace kivo::terminal::shared_session::protocol {

// Carried by Initialize and Reauthenticated, and written the same way in both.
struct UserId {
  std::string anonymous_id;
  // An identity token: never logged or printed with the message that carries it.
  std::optional<std::string> firebase_id_token;
};
// The selection together with an event number. Both are written side by side in UpdateSelection,
// and by default nothing is selected.
struct SelectionUpdate {
  Selection selection = selection::None{};
  std::uint64_t event_no = 0;
};

namespace viewer_upstream {
// The optional members are still sent as keys when empty, so the receiver sees null instead of a
// missing key.
struct Initialize {
  std::optional<std::string> viewer_id;
  UserId user_id;
  // Empty differs from 0 here: empty is written as null and 0 as a number.
  std::optional<std::uint64_t> last_received_event_no;
  std::optional<std::string> latest_block_id;
  // Compact JSON text passed through as it is; none is written as null.
  std::optional<std::string> telemetry_context;
};
struct Ping {
  // Raw bytes held in a string, as in Pong; they are written as bytes, not as JSON text.
  std::string data;
};
struct UpdateSelection {
  SelectionUpdate update;
};
// Encoded as the bare role name under the tag, with no member name.
struct RequestRole {
  Role role = Role::Reader;
};
struct CancelRoleRequest {
  std::string request_id;
};
struct UpdateInput {
  InputUpdate update;
};
// Both strings are written as given; encode does not check them for being empty.
struct ExecuteCommand {
  std::string buffer_id;
  std::string command;
};
// request_id has a type and a write overload of its own, unlike the plain string ids of the other
// requests.
struct WriteToPty {
  WriteToPtyRequestId request_id;
  std::string bytes;
};
struct Reauthenticated {
  UserId user_id;
};
}  // namespace viewer_upstream
using ViewerUpstreamMessage =
    std::variant<viewer_upstream::Initialize, viewer_upstream::Ping, viewer_upstream::UpdateSelection,
                 viewer_upstream::RequestRole, viewer_upstream::CancelRoleRequest, viewer_upstream::UpdateInput,
                 viewer_upstream::ExecuteCommand, viewer_upstream::WriteToPty, viewer_upstream::Reauthenticated>;

// Has no error result, so the caller must supply usable values, above all valid JSON in
// telemetry_context. The text for Initialize and Reauthenticated contains the identity token and
// must be kept out of logs too.
std::string encode(const ViewerUpstreamMessage& message);

// For this and the reason enums below that have a name table in the source file, the enumerator
// order is the table order. Insert a value in both or names will be read as the wrong reason.
enum class FailedToJoinReason : std::uint8_t {
  Invalid,
  SessionNotFound,
  WrongPassword,
  InternalServerError,
  MaxNumberOfParticipantsReached,
  SessionNotAccessible
};
enum class SessionEndedReason : std::uint8_t { InternalServerError, EndedBySharer, InactivityLimitReached, ExceededSizeLimit };
enum class ParticipantRoleChangedReason : std::uint8_t { UpdatedBySharer, InactivityLimitReached };
using CommandExecutionRequestFailedReason = RejectionReason;
enum class WriteToPtyRequestFailedReason : std::uint8_t { InsufficientPermissions, StaleBuffer };
enum class InputUpdateRejectedReason : std::uint8_t { InsufficientPermissions };
// With a single enumerator, any other reason name in the message makes the decode fail.
enum class ViewerRemovedReason : std::uint8_t { LostAccess };

namespace viewer_downstream {
// First in ViewerDownstreamMessage, so it is also what a default-constructed message holds.
struct JoinedSuccessfully {
  Scrollback scrollback;
  ActivePrompt active_prompt;
  // The only member the reader allows to be missing or null; without any of the others decoding
  // fails.
  std::optional<std::uint64_t> latest_event_no;
  WindowSize window_size;
  ParticipantList participant_list;
  std::string viewer_id;
  std::string viewer_firebase_uid;
  std::string init_block_id;
  std::string input_replica_id;
};
// Brings the participant list only, with no scrollback, prompt or window size, so a viewer has to
// keep what it already holds of those.
struct RejoinedSuccessfully {
  ParticipantList participant_list;
};
// reason has no default, so give it a value when creating one, as the decoder does. The same goes
// for the other messages with a bare enum member.
struct FailedToJoin {
  FailedToJoinReason reason;
};
struct SessionEnded {
  SessionEndedReason reason;
};
struct ActivePromptUpdated {
  ActivePromptUpdate update;
};
// Wraps the event in a type of its own because OrderedTerminalEvent already names the payload.
struct OrderedTerminalEventMessage {
  OrderedTerminalEvent event;
};
struct ParticipantListUpdated {
  ParticipantList list;
};
struct ParticipantPresenceUpdated {
  ParticipantPresenceUpdate update;
};
// In the JSON the id is the tag's direct content; the member name request_id exists only in C++.
struct RoleRequestInFlight {
  std::string request_id;
};
struct RoleRequestResponseMessage {
  RoleRequestResponse response;
};
struct ParticipantRoleChanged {
  std::string participant_id;
  ParticipantRoleChangedReason reason;
  Role role;
};
struct InputUpdated {
  InputUpdate update;
};
struct InputUpdateRejected {
  InputOperationId id;
  InputUpdateRejectedReason reason;
};
struct CommandExecutionRequestInFlight {
  std::string request_id;
};
// This id is a plain string, whereas the one in InputUpdateRejected is an InputOperationId.
struct CommandExecutionRequestFailed {
  std::string id;
  CommandExecutionRequestFailedReason reason;
};
struct WriteToPtyRequestFailed {
  WriteToPtyRequestFailedReason reason;
};
struct ViewerRemoved {
  ViewerRemovedReason reason;
};
struct LinkAccessLevelUpdated {
  // Empty when the server sends null or leaves the key out; the two cannot be told apart after
  // decoding.
  std::optional<Role> role;
};
// team_uid must be present, while team_acl may be null or missing, so check it before use.
struct TeamAccessLevelUpdated {
  std::string team_uid;
  std::optional<TeamAclData> team_acl;
};
struct Pong {
  std::string data;
};
}  // namespace viewer_downstream
using ViewerDownstreamMessage =
    std::variant<viewer_downstream::JoinedSuccessfully, viewer_downstream::RejoinedSuccessfully, viewer_downstream::FailedToJoin, viewer_downstream::SessionEnded,
                 viewer_downstream::ActivePromptUpdated, viewer_downstream::OrderedTerminalEventMessage, viewer_downstream::ParticipantListUpdated,
                 viewer_downstream::ParticipantPresenceUpdated, viewer_downstream::RoleRequestInFlight, viewer_downstream::RoleRequestResponseMessage,
                 viewer_downstream::ParticipantRoleChanged, viewer_downstream::InputUpdated, viewer_downstream::InputUpdateRejected,
                 viewer_downstream::CommandExecutionRequestInFlight, viewer_downstream::CommandExecutionRequestFailed, viewer_downstream::WriteToPtyRequestFailed,
                 viewer_downstream::ViewerRemoved, viewer_downstream::LinkAccessLevelUpdated, viewer_downstream::TeamAccessLevelUpdated, viewer_downstream::Pong>;

// Expects exactly one message per text. An unknown name or malformed content comes back as an
// error in the result.
JsonResult<ViewerDownstreamMessage> decode_viewer_downstream(std::string_view text);

// The server side of the same exchange, for loopback test servers and tools: the names of
// both enums in order.
std::string_view variant_name(const ViewerDownstreamMessage& message);
// The views refer to constant tables, so they can be kept longer than the message.
std::string_view variant_name(const ViewerUpstreamMessage& message);

}  // namespace kivo::terminal::shared_session::protocol
