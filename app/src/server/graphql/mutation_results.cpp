/*
 * Turns the text of a mutation's `data` object into a typed result. read_mutation_data walks the
 * outer object with JsonReader, cuts out the text of the member named after the operation, parses
 * just that text into a tree and hands it to read_result, which chooses the variant by
 * "__typename". The member, union and success record names are built from one name table indexed
 * by the enum, with one exception for a shared output record. Failures travel back as texts in
 * ReadResult.
 */
#include "server/graphql/mutation_results.h"

#include <array>
#include <optional>

#include "serialization/json_reader.h"

namespace kivo::server::graphql {
namespace {

using nlohmann::json;
using serialization::JsonReader;

// Indexed by the numeric value of Mutation, so the order must be that of the enum. The fixed size
// does not notice two swapped names, and a name left out would leave an empty entry at the end.
constexpr std::array<std::string_view, 19> kNames = {
    "MoveObject",           "GenerateDialogue",      "RemoveObjectGuest",
    "RemoveUserFromTeam",   "JoinTeamWithTeamDiscovery", "DeleteInviteLinkDomainRestriction",
    "MarkAcceptedIntelligentAutosuggestion", "ShareBlock", "TrashObject",
    "UntrashObject",        "TransferNotebookOwner", "TransferWorkflowOwner",
    "TransferGenericStringObjectOwner", "CreateWorkflow", "GenerateCommands", "DeleteTeamInvite",
    "ResetInviteLinks",     "GrabNotebookEditAccess", "UpdateFolder"};

// "MoveObject" -> "moveObject"
std::string member_of(Mutation mutation) {
  std::string name(kNames[static_cast<std::size_t>(mutation)]);
  // Moves the letter by the ASCII distance between the cases: 'M' - 'A' + 'a' is 'm'. This holds
  // only for a capital first letter, which each name in the table has.
  name[0] = static_cast<char>(name[0] - 'A' + 'a');
  return name;
}

// The library calls these types "array" and "object"; the messages say "sequence" and "map"
// instead. Other types keep the library's name, such as "null" or "number".
std::string invalid_type(const json& value, std::string_view expected) {
  std::string found = value.is_array() ? "sequence" : value.is_object() ? "map" : std::string(value.type_name());
  return "invalid type: " + found + ", expected " + std::string(expected);
}

ReadResult<json> required(const json& object, std::string_view key, std::string_view record) {
  // Tested before the lookup, because find on a value that is not an object returns end() and the
  // error would wrongly name a missing field.
  if (!object.is_object()) return std::unexpected(invalid_type(object, record));
  auto it = object.find(key);
  if (it == object.end()) return std::unexpected("missing field `" + std::string(key) + "`");
  // Returns a copy, so callers may move from it without touching the tree.
  return *it;
}

// The members of a union's chosen record, without its "__typename".
json members_of(const json& value) {
  json members = value;
  members.erase("__typename");
  return members;
}

// For MoveObject, "MoveObjectOutput" gives Output, "UserFacingError" gives UserFacingError, and a
// name such as "Other" gives Unlisted{"Other"}. Only a value that is no object, a missing or
// non-string tag, or a failing typed reader is an error.
ReadResult<MutationResult> read_result(Mutation mutation, const json& value) {
  const std::string union_name = std::string(kNames[static_cast<std::size_t>(mutation)]) + "Result";
  if (!value.is_object()) return std::unexpected(invalid_type(value, "internally tagged enum " + union_name));
  auto type = value.find("__typename");
  if (type == value.end()) return std::unexpected(std::string("missing field `__typename`"));
  if (!type->is_string()) return std::unexpected(invalid_type(*type, "a string"));
  const std::string name = type->get<std::string>();
  if (name == mutation_output_name(mutation)) {
    // The tag can stay in the value here, since the typed reader looks up its two keys and ignores
    // the rest.
    if (mutation == Mutation::RemoveObjectGuest) {
      auto output = read_remove_object_guest_output_value(value);
      if (!output) return std::unexpected(output.error());
      return MutationResult(std::move(*output));
    }
    return MutationResult(mutation_result::Output{members_of(value)});
  }
  // The autosuggestion's union has no error member.
  if (name == "UserFacingError" && mutation != Mutation::MarkAcceptedIntelligentAutosuggestion) {
    return MutationResult(mutation_result::UserFacingError{members_of(value)});
  }
  // Also reached by "UserFacingError" when the mutation is the autosuggestion one.
  return MutationResult(mutation_result::Unlisted{name});
}

}  // namespace

std::string_view mutation_name(Mutation mutation) { return kNames[static_cast<std::size_t>(mutation)]; }

std::string mutation_output_name(Mutation mutation) {
  // Without this case the built name would be "GrabNotebookEditAccessOutput", and a successful
  // answer would end up as Unlisted.
  if (mutation == Mutation::GrabNotebookEditAccess) return "UpdateNotebookEditAccessOutput";
  return std::string(mutation_name(mutation)) + "Output";
}

ReadResult<MutationData> read_mutation_data(Mutation mutation, std::string_view text) {
  const std::string record = "struct " + std::string(mutation_name(mutation));
  const std::string member = member_of(mutation);
  JsonReader reader(text);
  // The data object itself is read strictly, so a repeated member is seen whatever its values.
  if (auto begun = reader.begin_object(record); !begun) return std::unexpected(begun.error().message);
  std::optional<std::string_view> result_text;
  for (bool first = true;; first = false) {
    auto key = reader.next_key(first);
    if (!key) return std::unexpected(key.error().message);
    if (!*key) break;
    // Taken before the skip, so that text_since can cut out the value once the reader has passed
    // it.
    const std::size_t start = reader.offset();
    // Each value is skipped before its key is compared, so a syntax error in an unrelated member
    // fails the read as well.
    if (auto skipped = reader.skip_value(); !skipped) return std::unexpected(skipped.error().message);
    if (**key != member) continue;
    if (result_text) return std::unexpected("duplicate field `" + member + "`");
    result_text = reader.text_since(start);
  }
  // Checked before the missing member, so an error at the end of the text is the one reported when
  // both apply.
  if (auto end = reader.finish(); !end) return std::unexpected(end.error().message);
  if (!result_text) return std::unexpected("missing field `" + member + "`");
  // The strict pass above has checked the syntax and the nesting.
  const json value = json::parse(result_text->begin(), result_text->end(), nullptr, false);
  if (value.is_discarded()) return std::unexpected(std::string("invalid JSON"));
  auto result = read_result(mutation, value);
  if (!result) return std::unexpected(result.error());
  return MutationData{mutation, std::move(*result)};
}

// Both keys are looked up before either value is tested: {"objectPermissions": null} reports the
// missing `responseContext`, not the null. Beyond null, the shape of the two values is not checked
// here.
ReadResult<RemoveObjectGuestOutput> read_remove_object_guest_output_value(const json& value) {
  constexpr std::string_view record = "struct RemoveObjectGuestOutput";
  auto permissions = required(value, "objectPermissions", record);
  if (!permissions) return std::unexpected(permissions.error());
  auto context = required(value, "responseContext", record);
  if (!context) return std::unexpected(context.error());
  if (permissions->is_null()) return std::unexpected(invalid_type(*permissions, "struct ObjectPermissions"));
  if (context->is_null()) return std::unexpected(invalid_type(*context, "struct ResponseContext"));
  return RemoveObjectGuestOutput{std::move(*permissions), std::move(*context)};
}

ReadResult<SendReferralInviteEmailsOutput> read_send_referral_invite_emails_output_value(const json& value) {
  constexpr std::string_view record = "struct SendReferralInviteEmailsOutput";
  auto emails = required(value, "successfulEmails", record);
  if (!emails) return std::unexpected(emails.error());
  auto context = required(value, "responseContext", record);
  if (!context) return std::unexpected(context.error());
  if (!emails->is_array()) return std::unexpected(invalid_type(*emails, "a sequence"));
  if (context->is_null()) return std::unexpected(invalid_type(*context, "struct ResponseContext"));
  SendReferralInviteEmailsOutput output{{}, std::move(*context)};
  // One element that is no string fails the whole read; an empty array gives an empty list.
  for (const json& email : *emails) {
    if (!email.is_string()) return std::unexpected(invalid_type(email, "a string"));
    output.successful_emails.push_back(email.get<std::string>());
  }
  return output;
}

}  // namespace kivo::server::graphql
