// How readers name the type they expected when a read fails. The rule: a record T is
// "struct T"; a struct variant V of a tagged type E is "struct variant E::V"; a reader of field
// names is "field identifier", of variant names "variant identifier". The texts other readers
// of the program use are listed here so every reader of one type names it the same way.
#pragma once

#include <string>
#include <string_view>

namespace kivo::serialization::descriptions {

// Returns a new string on each call, where the constants below are views of literals.
// of_struct("Team") gives the same text as kTeam.
std::string of_struct(std::string_view type);
// The tagged type comes first and the variant second: ("Anchor", "Middle") gives the text of
// kAnchorMiddle. Both arguments are string views, so the compiler does not catch a swap.
std::string of_struct_variant(std::string_view type, std::string_view variant);

// This text and the next carry no type name: they describe the name being read, not the record or
// variant it belongs to.
inline constexpr std::string_view kFieldIdentifier = "field identifier";
inline constexpr std::string_view kVariantIdentifier = "variant identifier";

// Channel versions.
inline constexpr std::string_view kVersionInfo = "struct VersionInfo";
// The view refers to a string literal, which lives as long as the program, so it can be kept or
// passed on without a copy.
inline constexpr std::string_view kChannelVersions = "struct ChannelVersions";
// Environment-variable collections.
inline constexpr std::string_view kEnvVarCollection = "struct EnvVarCollection";
// Nothing derives this text from the type or checks it against of_struct("EnvVar"), so a change of
// wording has to be made in both places.
inline constexpr std::string_view kEnvVar = "struct EnvVar";
inline constexpr std::string_view kEnvVarSecretCommand = "struct EnvVarSecretCommand";
inline constexpr std::string_view kOnePasswordSecret = "struct OnePasswordSecret";
inline constexpr std::string_view kLastPassSecret = "struct LastPassSecret";
// Telemetry batch messages.
inline constexpr std::string_view kGroup = "struct Group";
inline constexpr std::string_view kAlias = "struct Alias";
// AI agent output and models.
inline constexpr std::string_view kOutputDelta = "struct OutputDelta";
// field_keys has an array of the same name that holds this record's keys. Code that uses both
// needs the namespace to tell them apart.
inline constexpr std::string_view kSuggestedRule = "struct SuggestedRule";
inline constexpr std::string_view kSuggestions = "struct Suggestions";
// Equal to of_struct_variant("GenerateAIAgentOutputResponseChunk", "Success"). The tagged type is
// part of the text because a variant name as short as Success says little alone.
inline constexpr std::string_view kChunkSuccess = "struct variant GenerateAIAgentOutputResponseChunk::Success";
inline constexpr std::string_view kChunkError = "struct variant GenerateAIAgentOutputResponseChunk::Error";
inline constexpr std::string_view kAIResponse = "struct AIResponse";
// The constant's name runs type and variant together; only the text shows with "::" where one ends
// and the other begins.
inline constexpr std::string_view kRenderableAIErrorOther = "struct variant RenderableAIError::Other";
inline constexpr std::string_view kLlmUsageMetadata = "struct LlmUsageMetadata";
// Terminal settings.
inline constexpr std::string_view kAltScreenPaddingCustom = "struct variant AltScreenPaddingMode::Custom";
// AI block persistence.
inline constexpr std::string_view kPersistedQuery = "struct variant PersistedAIInputType::Query";
// The constant's name shortens the type, but the text has to give PersistedAIInputType in full,
// since the text is what an error message shows.
inline constexpr std::string_view kPersistedActionResult = "struct variant PersistedAIInputType::ActionResult";
// Users.
inline constexpr std::string_view kPersonalObjectLimits = "struct PersonalObjectLimits";
// Teams and workspaces.
inline constexpr std::string_view kTeamMember = "struct TeamMember";
inline constexpr std::string_view kWorkspaceMember = "struct WorkspaceMember";
inline constexpr std::string_view kInviteLinkDomainRestriction = "struct InviteLinkDomainRestriction";
inline constexpr std::string_view kEmailInvite = "struct EmailInvite";
// Passed as `expected` to JsonReader::begin_object, this ends the message for a value of the wrong
// kind: a null gives "invalid type: null, expected struct Team".
inline constexpr std::string_view kTeam = "struct Team";
// Launch configurations.
inline constexpr std::string_view kLaunchConfig = "struct LaunchConfig";
inline constexpr std::string_view kTabTemplate = "struct TabTemplate";
inline constexpr std::string_view kCommandTemplate = "struct CommandTemplate";
// A struct variant, unlike the two plain records above it, so the prefix is "struct variant". The
// prefix follows the form of the type, not the group it is listed in.
inline constexpr std::string_view kPaneBranchTemplate = "struct variant PaneTemplateType::PaneBranchTemplate";
// Themes.
inline constexpr std::string_view kCustomTheme = "struct CustomTheme";
inline constexpr std::string_view kInMemoryThemeOptions = "struct InMemoryThemeOptions";
inline constexpr std::string_view kSelectedSystemThemes = "struct SelectedSystemThemes";
inline constexpr std::string_view kCustomDetails = "struct CustomDetails";
// Workflows.
inline constexpr std::string_view kArgument = "struct Argument";
// field_keys::kWorkflowCommand is the array of this variant's keys. This one is the text for
// errors, the other is the list to search with field_of.
inline constexpr std::string_view kWorkflowCommand = "struct variant Workflow::Command";
// Persisted blocks.
inline constexpr std::string_view kSerializedBlock = "struct SerializedBlock";
inline constexpr std::string_view kBlocklistAIMetadata = "struct BlocklistAIMetadata";
// Replicated editor buffer.
inline constexpr std::string_view kEditOperation = "struct EditOperation";
// Workspace.
inline constexpr std::string_view kNotificationBlockOrigin = "struct variant NotificationContext::BlockOrigin";
// Shared sessions.
inline constexpr std::string_view kWindowSize = "struct WindowSize";
inline constexpr std::string_view kOrderedTerminalEvent = "struct OrderedTerminalEvent";
// The three Selection texts differ only after "::", so an error tells which form of selection was
// being read.
inline constexpr std::string_view kSelectionBlocks = "struct variant Selection::Blocks";
inline constexpr std::string_view kSelectionAltScreenText = "struct variant Selection::AltScreenText";
inline constexpr std::string_view kSelectionBlockText = "struct variant Selection::BlockText";
// NoUserQuotaRemaining is also a variant of SessionTerminatedReason below. The type part is what
// keeps the two texts apart, so neither can be cut to the variant name.
inline constexpr std::string_view kFailedToInitializeNoQuota =
    "struct variant FailedToInitializeSessionReason::NoUserQuotaRemaining";
inline constexpr std::string_view kTerminatedInternalServerError =
    "struct variant SessionTerminatedReason::InternalServerError";
inline constexpr std::string_view kTerminatedNoQuota = "struct variant SessionTerminatedReason::NoUserQuotaRemaining";
// This response names its good outcome Ok and the next one Success. Each text follows its own
// type, so they are not to be made alike.
inline constexpr std::string_view kLinkAccessLevelUpdateOk = "struct variant LinkAccessLevelUpdateResponse::Ok";
inline constexpr std::string_view kTeamAccessLevelUpdateSuccess = "struct variant TeamAccessLevelUpdateResponse::Success";
inline constexpr std::string_view kRoleRequestApproved = "struct variant RoleRequestResponse::Approved";
inline constexpr std::string_view kRoleRequestRejected = "struct variant RoleRequestResponse::Rejected";
inline constexpr std::string_view kAnchorMiddle = "struct variant Anchor::Middle";

// "struct variant DownstreamMessage::" followed by one of these.
inline constexpr std::string_view kDownstreamMessageVariants[] = {
    "SessionInitialized", "FailedToInitializeSession", "SessionTerminated",  "SessionReconnected",
    "FailedToReconnect",  "EventsProcessedAck",        "RoleRequested",      "RoleRequestCancelled",
    "ParticipantRoleChanged", "InputUpdateRejectedAck", "CommandExecutionRequested", "WriteToPtyRequested",
    "Pong",               "JoinedSuccessfully"};

}  // namespace kivo::serialization::descriptions
