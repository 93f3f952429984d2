// The member, team and invitation records inside the service's description of a user's
// workspaces. Each reader reads the next element of a JSON array (see `next_list_element`):
// an object with the record's keys, all required; other keys are skipped.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "serialization/json_reader.h"

namespace kivo::workspaces {

struct TeamMember {
  std::string uid;
  std::string email;
  bool operator==(const TeamMember&) const = default;
};

// Same shape as a team member, but a member of the workspace rather than of one team.
struct WorkspaceMember {
  std::string uid;
  std::string email;
  bool operator==(const WorkspaceMember&) const = default;
};

struct InviteLinkDomainRestriction {
  std::string uid;
  std::string domain;
  bool operator==(const InviteLinkDomainRestriction&) const = default;
};

struct EmailInvite {
  std::string email;
  bool expired = false;
  bool operator==(const EmailInvite&) const = default;
};

struct Team {
  std::string uid;
  std::string name;
  std::string admin_uid;
  std::vector<TeamMember> members;
  bool operator==(const Team&) const = default;
};

using serialization::JsonReader;
using serialization::JsonResult;

// One record each, the reader at the start of an object.
JsonResult<TeamMember> read_team_member(JsonReader& reader);
JsonResult<WorkspaceMember> read_workspace_member(JsonReader& reader);
JsonResult<InviteLinkDomainRestriction> read_invite_link_domain_restriction(JsonReader& reader);
JsonResult<EmailInvite> read_email_invite(JsonReader& reader);
JsonResult<Team> read_team(JsonReader& reader);

// The next element of an array whose "[" was read; nullopt at its "]". `first`: no element
// was read before.
JsonResult<std::optional<TeamMember>> next_team_member(JsonReader& reader, bool first);
JsonResult<std::optional<WorkspaceMember>> next_workspace_member(JsonReader& reader, bool first);
JsonResult<std::optional<InviteLinkDomainRestriction>> next_invite_link_domain_restriction(JsonReader& reader,
                                                                                           bool first);
JsonResult<std::optional<EmailInvite>> next_email_invite(JsonReader& reader, bool first);
JsonResult<std::optional<Team>> next_team(JsonReader& reader, bool first);

}  // namespace kivo::workspaces
