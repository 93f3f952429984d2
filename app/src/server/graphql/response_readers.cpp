/*
 * Reads team, user and tier records in two stages. parse_checked turns response text into a tree
 * and refuses repeated listed keys, which the tree itself could no longer show; fields then takes
 * the required values out of an object in the order of a key array. Later code picks those values
 * by index, so each key array and the code using it must stay in step. The readers taking a parsed
 * value enter at the second stage. Delinquency texts are mapped separately, with a fallback for
 * unknown ones.
 */
#include "server/graphql/response_readers.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <span>

namespace kivo::server::graphql {

namespace {

using nlohmann::json;

std::string backquoted(std::string_view key) { return "`" + std::string(key) + "`"; }

// The values of `keys`, in their order, from one object.
std::expected<std::vector<json>, std::string> fields(const json& object, std::span<const std::string_view> keys) {
  if (!object.is_object()) return std::unexpected("invalid type: " + std::string(object.type_name()) + ", expected an object");
  std::vector<json> values;
  for (auto key : keys) {
    auto it = object.find(key);
    // Stops at the first absent key in the order of `keys`, whatever order the object was written
    // in.
    if (it == object.end()) return std::unexpected("missing field " + backquoted(key));
    // Copied, so callers can move values out of the result while the source object stays whole.
    values.push_back(*it);
  }
  return values;
}

// Parses `text`, refusing a key that appears twice in one object when the record reading that
// object lists it: `keys` for the outer object, `nested_keys` for the objects inside it.
std::expected<json, std::string> parse_checked(std::string_view text, std::span<const std::string_view> keys,
                                               std::span<const std::string_view> nested_keys = {}) {
  // One counter per open object, innermost last. Arrays add no entry, so a block within the
  // "blocks" array of a user is at size 2.
  std::vector<std::map<std::string, int>> seen;
  // Keeps the first repeated key; later ones do not replace it.
  std::optional<std::string> duplicate;
  auto callback = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) seen.emplace_back();
    if (event == json::parse_event_t::object_end && !seen.empty()) seen.pop_back();
    if (event == json::parse_event_t::key && !seen.empty() && !duplicate) {
      const auto& key = parsed.get_ref<const std::string&>();
      // Size 1 means the outer object. Objects at all deeper levels share `nested_keys`, however
      // deep they are.
      const auto listed_here = seen.size() == 1 ? keys : nested_keys;
      const bool listed = std::find(listed_here.begin(), listed_here.end(), key) != listed_here.end();
      // Keys are counted whether listed or not, but only the second sighting of a listed one is
      // recorded. In {"blocks":[{"uid":"a","uid":"b"}]} the inner count of "uid" reaches 2 and the
      // error names `uid`.
      if (++seen.back()[key] == 2 && listed) duplicate = key;
    }
    // Returning false would make the parser drop the value from the tree.
    return true;
  };
  json value = json::parse(text.begin(), text.end(), callback, false);
  // Reported ahead of the syntax check: a text with a repeated key followed by broken syntax gives
  // the duplicate error.
  if (duplicate) return std::unexpected("duplicate field " + backquoted(*duplicate));
  if (value.is_discarded()) return std::unexpected(std::string("invalid JSON"));
  return value;
}

std::expected<std::string, std::string> string_of(const json& value) {
  if (!value.is_string()) return std::unexpected("invalid type: " + std::string(value.type_name()) + ", expected a string");
  return value.get<std::string>();
}

// The order is used by index in read_block: 0 is the uid, 1 the start time, 2 the command.
constexpr std::array<std::string_view, 3> block_keys = {"uid", "timeStartedTerm", "command"};
constexpr std::array<std::string_view, 1> user_keys = {"blocks"};
// The order must follow the members of Tier, because read_tier_value fills that struct by
// position. Swapping two policies here would swap them in the result without an error.
constexpr std::array<std::string_view, 10> tier_keys = {
    "name", "description", "kivoAiPolicy", "teamSizePolicy", "sharedNotebooksPolicy", "sharedWorkflowsPolicy",
    "sessionSharingPolicy", "aiAutonomyPolicy", "telemetryDataCollectionPolicy", "ugcDataCollectionPolicy"};

ReadResult<Block> read_block(const json& value) {
  auto values = fields(value, block_keys);
  if (!values) return std::unexpected(values.error());
  Block block;
  // Pairs each target member with its position in block_keys. Since fields has succeeded, all
  // three positions exist.
  for (auto [target, index] : {std::pair{&block.uid, 0}, {&block.time_started_term, 1}, {&block.command, 2}}) {
    auto text = string_of((*values)[index]);
    if (!text) return std::unexpected(text.error());
    *target = std::move(*text);
  }
  return block;
}

// A record of one field whose value is kept as read.
template <typename Record>
ReadResult<Record> read_single(std::string_view text, std::string_view key) {
  // Only the record's own key is checked for repeats. The keys inside its value belong to a record
  // this reader does not know, so `nested_keys` stays empty.
  const std::array<std::string_view, 1> keys = {key};
  auto value = parse_checked(text, keys);
  if (!value) return std::unexpected(value.error());
  auto values = fields(*value, keys);
  if (!values) return std::unexpected(values.error());
  return Record{std::move((*values)[0])};
}

}  // namespace

// Matches exactly, including case: "PAST_DUE" gives PastDue, while "past_due" gives Unknown
// holding that text. There is no error result.
DelinquencyStatus delinquency_status_from(std::string_view text) {
  if (text == "NO_DELINQUENCY") return delinquency::NoDelinquency{};
  if (text == "PAST_DUE") return delinquency::PastDue{};
  if (text == "TEAM_LIMIT_EXCEEDED") return delinquency::TeamLimitExceeded{};
  if (text == "UNPAID") return delinquency::Unpaid{};
  return delinquency::Unknown{std::string(text)};
}

ReadResult<CreateTeam> read_create_team(std::string_view text) { return read_single<CreateTeam>(text, "createTeam"); }
ReadResult<CreateAnonymousUser> read_create_anonymous_user(std::string_view text) {
  return read_single<CreateAnonymousUser>(text, "createAnonymousUser");
}
ReadResult<SendReferralInviteEmails> read_send_referral_invite_emails(std::string_view text) {
  return read_single<SendReferralInviteEmails>(text, "sendReferralInviteEmails");
}
ReadResult<AddInviteLinkDomainRestriction> read_add_invite_link_domain_restriction(std::string_view text) {
  return read_single<AddInviteLinkDomainRestriction>(text, "addInviteLinkDomainRestriction");
}

ReadResult<User> read_user_value(const json& value) {
  auto values = fields(value, user_keys);
  if (!values) return std::unexpected(values.error());
  const json& blocks = (*values)[0];
  // A null is refused like other wrong types; an empty array gives a user without blocks.
  if (!blocks.is_array()) return std::unexpected("invalid type: " + std::string(blocks.type_name()) + ", expected a sequence");
  User user;
  for (const json& item : blocks) {
    auto block = read_block(item);
    // One unreadable block fails the whole user, so no shortened list is returned.
    if (!block) return std::unexpected(block.error());
    user.blocks.push_back(std::move(*block));
  }
  return user;
}

ReadResult<User> read_user(std::string_view text) {
  // The blocks are the nested objects here, so their keys are passed along and checked for repeats
  // in the same parse.
  auto value = parse_checked(text, user_keys, block_keys);
  if (!value) return std::unexpected(value.error());
  return read_user_value(*value);
}

ReadResult<Tier> read_tier_value(const json& value) {
  // All ten keys are required before a type is tested, so a missing policy is reported ahead of a
  // name that is no string.
  auto values = fields(value, tier_keys);
  if (!values) return std::unexpected(values.error());
  auto name = string_of((*values)[0]);
  if (!name) return std::unexpected(name.error());
  auto description = string_of((*values)[1]);
  if (!description) return std::unexpected(description.error());
  auto& v = *values;
  // The eight policies are copied as they are, without a type check, so even a null passes
  // through.
  return Tier{std::move(*name), std::move(*description), v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
}

ReadResult<Tier> read_tier(std::string_view text) {
  auto value = parse_checked(text, tier_keys);
  if (!value) return std::unexpected(value.error());
  return read_tier_value(*value);
}

}  // namespace kivo::server::graphql
