/*
 * Turns JSON objects into member, team, invite and domain-restriction records. Each reader gives
 * `read_record` a key list and a callback that takes a key's position in that list and stores the
 * value in the matching field, so the key order and the callback's branches must change together.
 * An error is returned in place of the record, and whatever was filled in by then is dropped. The
 * `next_` functions use these readers to step through an array.
 */
#include "workspaces/team_records.h"

#include "serialization/descriptions.h"
#include "serialization/record_reader.h"

namespace kivo::workspaces {
namespace {

namespace d = serialization::descriptions;
using serialization::RecordForm;
using serialization::read_record;

// Reads a string into `out`, for the field readers below.
JsonResult<void> into(JsonReader& reader, std::string& out) {
  auto text = reader.read_string();
  if (!text) return std::unexpected(text.error());
  // Reached only after a good read, so on an error `out` keeps its earlier value.
  out = std::move(*text);
  return {};
}

// Serves both member types, as it touches only `uid` and `email`; `Member` needs both as strings
// and a default constructor.
template <class Member>
JsonResult<Member> read_member(JsonReader& reader, std::string_view description) {
  static constexpr std::array<std::string_view, 2> keys = {"uid", "email"};
  Member member;
  auto read = read_record(reader, description, keys, RecordForm::ObjectOnly, [&](std::size_t i, JsonReader& r) {
    // Index 0 is "uid" and any other index lands in `email`, so a third key would overwrite the
    // email unless it got its own branch.
    return into(r, i == 0 ? member.uid : member.email);
  });
  if (!read) return std::unexpected(read.error());
  return member;
}

}  // namespace

JsonResult<TeamMember> read_team_member(JsonReader& reader) { return read_member<TeamMember>(reader, d::kTeamMember); }

JsonResult<WorkspaceMember> read_workspace_member(JsonReader& reader) {
  return read_member<WorkspaceMember>(reader, d::kWorkspaceMember);
}

JsonResult<InviteLinkDomainRestriction> read_invite_link_domain_restriction(JsonReader& reader) {
  static constexpr std::array<std::string_view, 2> keys = {"uid", "domain"};
  InviteLinkDomainRestriction restriction;
  auto read = read_record(reader, d::kInviteLinkDomainRestriction, keys, RecordForm::ObjectOnly,
                          [&](std::size_t i, JsonReader& r) { return into(r, i == 0 ? restriction.uid : restriction.domain); });
  if (!read) return std::unexpected(read.error());
  return restriction;
}

JsonResult<EmailInvite> read_email_invite(JsonReader& reader) {
  static constexpr std::array<std::string_view, 2> keys = {"email", "expired"};
  EmailInvite invite;
  // The return type is spelled out because the returns below differ in type: a `JsonResult<void>`,
  // an unexpected error and an empty brace.
  auto read = read_record(reader, d::kEmailInvite, keys, RecordForm::ObjectOnly,
                          [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
                            if (i == 0) return into(r, invite.email);
                            auto expired = r.read_bool();
                            if (!expired) return std::unexpected(expired.error());
                            invite.expired = *expired;
                            return {};
                          });
  if (!read) return std::unexpected(read.error());
  return invite;
}

JsonResult<Team> read_team(JsonReader& reader) {
  static constexpr std::array<std::string_view, 4> keys = {"uid", "name", "adminUid", "members"};
  Team team;
  auto read = read_record(reader, d::kTeam, keys, RecordForm::ObjectOnly,
                          [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
                            switch (i) {
                              case 0: return into(r, team.uid);
                              case 1: return into(r, team.name);
                              case 2: return into(r, team.admin_uid);
                              default: break;
                            }
                            // Index 3, "members", gets here, as cases 0 to 2 have returned. The
                            // list goes into a local first, so a failed read leaves `team.members`
                            // empty and passes its error to `read_record`.
                            auto members = serialization::read_list(r, "a sequence", read_team_member);
                            if (!members) return std::unexpected(members.error());
                            team.members = std::move(*members);
                            return {};
                          });
  if (!read) return std::unexpected(read.error());
  return team;
}

// Check the result for an error before testing the optional inside it. For an array of two members
// the calls pass true, false, false, and the third gives nullopt.
JsonResult<std::optional<TeamMember>> next_team_member(JsonReader& reader, bool first) {
  return serialization::next_list_element(reader, first, read_team_member);
}
JsonResult<std::optional<WorkspaceMember>> next_workspace_member(JsonReader& reader, bool first) {
  return serialization::next_list_element(reader, first, read_workspace_member);
}
JsonResult<std::optional<InviteLinkDomainRestriction>> next_invite_link_domain_restriction(JsonReader& reader,
                                                                                           bool first) {
  return serialization::next_list_element(reader, first, read_invite_link_domain_restriction);
}
JsonResult<std::optional<EmailInvite>> next_email_invite(JsonReader& reader, bool first) {
  return serialization::next_list_element(reader, first, read_email_invite);
}
JsonResult<std::optional<Team>> next_team(JsonReader& reader, bool first) {
  return serialization::next_list_element(reader, first, read_team);
}

}  // namespace kivo::workspaces
