// Readers of the server's GraphQL responses for teams, users and billing tiers. Each record
// requires its listed keys exactly once; other keys are skipped. Errors are display texts:
// "missing field `k`", "duplicate field `k`", or the field reader's type error.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace kivo::server::graphql {

// Records whose values are the schema's own output records, kept as read.
struct CreateTeam {
  nlohmann::json create_team;
};
struct CreateAnonymousUser {
  nlohmann::json create_anonymous_user;
};
struct SendReferralInviteEmails {
  nlohmann::json send_referral_invite_emails;
};
struct AddInviteLinkDomainRestriction {
  nlohmann::json add_invite_link_domain_restriction;
};

// One shared block of a user as the server lists it.
struct Block {
  std::string uid;
  std::string time_started_term;
  std::string command;
};
struct User {
  std::vector<Block> blocks;
};

struct Tier {
  std::string name;
  std::string description;
  nlohmann::json kivo_ai_policy;
  nlohmann::json team_size_policy;
  nlohmann::json shared_notebooks_policy;
  nlohmann::json shared_workflows_policy;
  nlohmann::json session_sharing_policy;
  nlohmann::json ai_autonomy_policy;
  nlohmann::json telemetry_data_collection_policy;
  nlohmann::json ugc_data_collection_policy;
};

namespace delinquency {
struct NoDelinquency {};
struct PastDue {};
struct TeamLimitExceeded {};
struct Unpaid {};
struct Unknown {
  std::string text;
};
}  // namespace delinquency
using DelinquencyStatus = std::variant<delinquency::NoDelinquency, delinquency::PastDue, delinquency::TeamLimitExceeded,
                                       delinquency::Unpaid, delinquency::Unknown>;
DelinquencyStatus delinquency_status_from(std::string_view text);

template <typename Record>
using ReadResult = std::expected<Record, std::string>;

// From response text: duplicate keys are seen here.
ReadResult<CreateTeam> read_create_team(std::string_view text);
ReadResult<CreateAnonymousUser> read_create_anonymous_user(std::string_view text);
ReadResult<SendReferralInviteEmails> read_send_referral_invite_emails(std::string_view text);
ReadResult<AddInviteLinkDomainRestriction> read_add_invite_link_domain_restriction(std::string_view text);
ReadResult<User> read_user(std::string_view text);
ReadResult<Tier> read_tier(std::string_view text);

// From content buffered (parsed) first; a parsed object holds no duplicate keys any more.
ReadResult<User> read_user_value(const nlohmann::json& value);
ReadResult<Tier> read_tier_value(const nlohmann::json& value);

}  // namespace kivo::server::graphql
