// What a sharer sends to the session-sharing server and what the server sends it.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "terminal/shared_session/platform/uuid.h"
#include "terminal/shared_session/protocol/viewer_messages.h"

namespace kivo::terminal::shared_session::protocol {

enum class EndSessionReason : std::uint8_t { EndedBySharer, InactivityLimitReached, ExceededSizeLimit };

namespace sharer_upstream {
struct Initialize {
  Scrollback scrollback;
  ActivePrompt active_prompt;
  WindowSize window_size;
  UserId user_id;
  Selection selection = selection::None{};
  std::string init_block_id;
  std::string input_replica_id;
  std::optional<std::string> telemetry_context;  // compact JSON text
};
struct Ping { std::string data; };
struct EndSession { EndSessionReason reason; };
struct UpdateActivePrompt { ActivePromptUpdate update; };
struct OrderedTerminalEventMessage { OrderedTerminalEvent event; };
struct Reconnect {
  // The session's secret and reconnect token: never logged.
  std::string session_secret;
  std::string reconnect_token;
  UserId user_id;
  std::string latest_block_id;
  Selection selection = selection::None{};
};
struct UpdateSelection { SelectionUpdate update; };
struct UpdateRole { std::string participant_id; Role role; };
struct UpdateUserRole { std::string user_uid; Role role; };
struct UpdatePendingUserRole { std::string email; Role role; };
struct RespondToRoleRequest { std::string participant_id; std::string request_id; RoleRequestResponse response; };
struct UpdateAllRolesToReader { ParticipantRoleChangedReason reason; };
struct UpdateInput { InputUpdate update; };
struct RejectInputUpdate { InputOperationId id; InputUpdateRejectedReason reason; };
struct RejectCommandExecutionRequest { std::string id; std::string participant_id; RejectionReason reason; };
struct RejectWriteToPtyRequest { WriteToPtyRequestId id; WriteToPtyRequestFailedReason reason; };
struct UpdateLinkAccessLevel { std::optional<Role> role; };
struct UpdateTeamAccessLevel { std::string team_uid; std::optional<Role> role; };
struct AddGuests { std::vector<std::string> emails; Role role; };
struct RemoveGuest { std::string user_uid; };
struct RemovePendingGuest { std::string email; };
}  // namespace sharer_upstream
namespace su = sharer_upstream;
using SharerUpstreamMessage =
    std::variant<su::Initialize, su::Ping, su::EndSession, su::UpdateActivePrompt, su::OrderedTerminalEventMessage,
                 su::Reconnect, su::UpdateSelection, su::UpdateRole, su::UpdateUserRole, su::UpdatePendingUserRole,
                 su::RespondToRoleRequest, su::UpdateAllRolesToReader, su::UpdateInput, su::RejectInputUpdate,
                 su::RejectCommandExecutionRequest, su::RejectWriteToPtyRequest, su::UpdateLinkAccessLevel,
                 su::UpdateTeamAccessLevel, su::AddGuests, su::RemoveGuest, su::RemovePendingGuest>;

std::string encode(const SharerUpstreamMessage& message);

enum class QuotaType : std::uint8_t { BytesUsed, SessionsCreated };
struct SessionTerminatedReason {
  enum class Kind : std::uint8_t { InternalServerError, ExceededSizeLimit, NoUserQuotaRemaining } kind;
  std::string details;  // InternalServerError only
};
struct FailedToInitializeSessionReason {
  enum class Kind : std::uint8_t { ScrollbackTooLarge, NoUserQuotaRemaining, UserNotFound, InternalServerError } kind;
  QuotaType quota_type = QuotaType::BytesUsed;  // NoUserQuotaRemaining only
  std::string details;                          // InternalServerError only
};
// The reason as the log shows it: "NoUserQuotaRemaining { quota_type: BytesUsed }",
// "InternalServerError { details: \"...\" }", or the bare name.
std::string debug_text(const FailedToInitializeSessionReason& reason);
enum class FailedToReconnectReason : std::uint8_t {
  Invalid,
  SessionNotFound,
  WrongPassword,
  WrongReconnectionToken,
  WrongFirebaseUid,
  NoUserQuotaRemaining,
  SessionNotAccessible
};
enum class AddGuestsError : std::uint8_t { Invalid, NotKivoUsers, GuestAlreadyAdded };
// Ok with the role, or none for the error answer.
struct LinkAccessLevelUpdateResponse { bool ok = false; std::optional<Role> role; };
struct AddGuestsResponse { std::optional<AddGuestsError> error; };
// The error answers of these carry only "Invalid".
struct RemoveGuestResponse { bool success = false; };
struct UpdatePendingUserRoleResponse { bool success = false; };
struct TeamAccessLevelUpdateResponse { bool success = false; std::string team_uid; std::optional<TeamAclData> team_acl; };

namespace sharer_downstream {
struct SessionInitialized {
  platform::Uuid session_id{};
  std::string session_secret;
  std::string reconnect_token;
  std::string sharer_id;
  std::string sharer_firebase_uid;
};
struct FailedToInitializeSession { FailedToInitializeSessionReason reason; };
struct SessionTerminated { SessionTerminatedReason reason; };
struct SessionReconnected { std::optional<std::uint64_t> last_received_event_no; ParticipantList participant_list; };
struct FailedToReconnect { FailedToReconnectReason reason; };
struct EventsProcessedAck { std::uint64_t latest_processed_event_no = 0; };
struct ParticipantListUpdated { ParticipantList list; };
struct ParticipantPresenceUpdated { ParticipantPresenceUpdate update; };
struct RoleRequested { std::string participant_id; std::string request_id; Role role; };
struct RoleRequestCancelled { std::string participant_id; std::string request_id; };
struct ParticipantRoleChanged { std::string participant_id; Role role; };
struct InputUpdated { InputUpdate update; };
struct InputUpdateRejectedAck { InputOperationId id; };
struct CommandExecutionRequested { std::string id; std::string participant_id; std::string buffer_id; std::string command; };
struct WriteToPtyRequested { WriteToPtyRequestId id; std::string bytes; };
struct LinkAccessLevelUpdated { LinkAccessLevelUpdateResponse response; };
struct AddGuestsAnswered { AddGuestsResponse response; };
struct RemoveGuestAnswered { RemoveGuestResponse response; };
struct UpdatePendingUserRoleAnswered { UpdatePendingUserRoleResponse response; };
struct TeamAccessLevelUpdated { TeamAccessLevelUpdateResponse response; };
struct Pong { std::string data; };
}  // namespace sharer_downstream
using SharerDownstreamMessage =
    std::variant<sharer_downstream::SessionInitialized, sharer_downstream::FailedToInitializeSession,
                 sharer_downstream::SessionTerminated, sharer_downstream::SessionReconnected,
                 sharer_downstream::FailedToReconnect, sharer_downstream::EventsProcessedAck,
                 sharer_downstream::ParticipantListUpdated, sharer_downstream::ParticipantPresenceUpdated,
                 sharer_downstream::RoleRequested, sharer_downstream::RoleRequestCancelled,
                 sharer_downstream::ParticipantRoleChanged, sharer_downstream::InputUpdated,
                 sharer_downstream::InputUpdateRejectedAck, sharer_downstream::CommandExecutionRequested,
                 sharer_downstream::WriteToPtyRequested, sharer_downstream::LinkAccessLevelUpdated,
                 sharer_downstream::AddGuestsAnswered, sharer_downstream::RemoveGuestAnswered,
                 sharer_downstream::UpdatePendingUserRoleAnswered, sharer_downstream::TeamAccessLevelUpdated,
                 sharer_downstream::Pong>;

JsonResult<SharerDownstreamMessage> decode_sharer_downstream(std::string_view text);
std::string_view variant_name(const SharerDownstreamMessage& message);

}  // namespace kivo::terminal::shared_session::protocol
