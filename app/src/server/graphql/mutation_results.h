// The `data` record of the object, team, block and AI mutations whose answer is one result union
// chosen by "__typename": the operation's one member, read strictly (missing or repeated member
// named, no array form), and the union's member. Two success records are typed; the others, and
// the user-facing error, are kept with their members as read for their own readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/graphql/response_readers.h"

namespace kivo::server::graphql {

enum class Mutation : std::uint8_t {
  MoveObject,
  GenerateDialogue,
  RemoveObjectGuest,
  RemoveUserFromTeam,
  JoinTeamWithTeamDiscovery,
  DeleteInviteLinkDomainRestriction,
  MarkAcceptedIntelligentAutosuggestion,
  ShareBlock,
  TrashObject,
  UntrashObject,
  TransferNotebookOwner,
  TransferWorkflowOwner,
  TransferGenericStringObjectOwner,
  CreateWorkflow,
  GenerateCommands,
  DeleteTeamInvite,
  ResetInviteLinks,
  GrabNotebookEditAccess,
  UpdateFolder,
};
// "MoveObject", the record's name.
std::string_view mutation_name(Mutation mutation);
// The union's success member: "MoveObjectOutput"; the edit-access grab shares its output with the
// other edit-access mutations.
std::string mutation_output_name(Mutation mutation);

struct RemoveObjectGuestOutput {
  nlohmann::json object_permissions;
  nlohmann::json response_context;
};
struct SendReferralInviteEmailsOutput {
  std::vector<std::string> successful_emails;
  nlohmann::json response_context;
};

namespace mutation_result {
// The operation's success record ("<Operation>Output"), its members as read.
struct Output {
  nlohmann::json members;
};
struct UserFacingError {
  nlohmann::json members;
};
// A "__typename" the union does not list: the union's fallback, not a failure.
struct Unlisted {
  std::string type_name;
};
}  // namespace mutation_result
using MutationResult = std::variant<mutation_result::Output, RemoveObjectGuestOutput, mutation_result::UserFacingError,
                                    mutation_result::Unlisted>;

struct MutationData {
  Mutation mutation = Mutation::MoveObject;
  MutationResult result = mutation_result::Unlisted{};
};

// The text of the response's `data` member (never null here).
ReadResult<MutationData> read_mutation_data(Mutation mutation, std::string_view text);

// Success records, from the union's members (the "__typename" among them or not).
ReadResult<RemoveObjectGuestOutput> read_remove_object_guest_output_value(const nlohmann::json& value);
ReadResult<SendReferralInviteEmailsOutput> read_send_referral_invite_emails_output_value(const nlohmann::json& value);

}  // namespace kivo::server::graphql
