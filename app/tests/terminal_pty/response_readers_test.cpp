/*
 * Feeds JSON text to the response readers and checks the record each one returns or the exact
 * error text. A listed key must appear once and with the right type, at the top and inside each
 * block, while unlisted keys are dropped. Policies and mutation payloads stay JSON values, which
 * the tests index by key.
 */
#include "server/graphql/response_readers.h"

#include <gtest/gtest.h>

namespace kivo::server::graphql {
namespace {

TEST(ResponseReaders, KeysOfUserAndBlocks) {
  // __typename and extra are unlisted keys, one at each level, and neither disturbs the read.
  auto user = read_user(R"({"__typename":"User","blocks":[{"uid":"b1","timeStartedTerm":"2024-01-02T03:04:05Z","command":"ls","extra":1}]})");
  ASSERT_TRUE(user) << user.error();
  ASSERT_EQ(user->blocks.size(), 1u);
  EXPECT_EQ(user->blocks[0].uid, "b1");
  EXPECT_EQ(user->blocks[0].command, "ls");
  EXPECT_TRUE(read_user(R"({"blocks":[]})")->blocks.empty());

  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // Each text breaks one rule. A fault inside a block fails the whole read, so no shortened list
  // comes back. The type errors name what was found and what was expected, but not the field.
  for (auto [text, error] : {
           Case{"{}", "missing field `blocks`"},
           Case{R"({"blocks":[],"blocks":[]})", "duplicate field `blocks`"},
           Case{R"({"blocks":[{"uid":"a","uid":"b","timeStartedTerm":"t","command":"c"}]})", "duplicate field `uid`"},
           Case{R"({"blocks":[{"uid":"a","command":"c"}]})", "missing field `timeStartedTerm`"},
           Case{R"({"blocks":[{"uid":7,"timeStartedTerm":"t","command":"c"}]})", "invalid type: number, expected a string"},
           Case{R"({"blocks":{}})", "invalid type: object, expected a sequence"},
       }) {
    auto result = read_user(text);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error(), error) << text;
  }
  // An unlisted key may repeat: it is read and dropped.
  EXPECT_TRUE(read_user(R"({"x":1,"x":2,"blocks":[]})"));
}

TEST(ResponseReaders, TierAndMutationRecords) {
  // The eight policy members without braces, to be appended after the name and description. The
  // comma that joins them belongs to the string before.
  const std::string policies =
      R"("kivoAiPolicy":{},"teamSizePolicy":{},"sharedNotebooksPolicy":{},"sharedWorkflowsPolicy":{},"sessionSharingPolicy":{"enabled":true},"aiAutonomyPolicy":{},"telemetryDataCollectionPolicy":{},"ugcDataCollectionPolicy":{})";
  auto tier = read_tier(R"({"name":"Pro","description":"d",)" + policies + "}");
  ASSERT_TRUE(tier) << tier.error();
  EXPECT_EQ(tier->name, "Pro");
  EXPECT_EQ(tier->session_sharing_policy["enabled"], true);
  EXPECT_EQ(read_tier(R"({"description":"d",)" + policies + "}").error(), "missing field `name`");
  EXPECT_EQ(read_tier(R"({"name":"a","name":"b","description":"d",)" + policies + "}").error(), "duplicate field `name`");
  // All eight policies are missing here, yet the error names just one of them, kivoAiPolicy.
  EXPECT_EQ(read_tier(R"({"name":"Pro","description":"d"})").error(), "missing field `kivoAiPolicy`");

  EXPECT_EQ(read_create_team(R"({"createTeam":{"team":{"uid":"t"}}})")->create_team["team"]["uid"], "t");
  EXPECT_EQ(read_create_anonymous_user("{}").error(), "missing field `createAnonymousUser`");
  // A repeated key is an error even though the payload is a bare number, so neither value silently
  // wins.
  EXPECT_EQ(read_send_referral_invite_emails(R"({"sendReferralInviteEmails":1,"sendReferralInviteEmails":2})").error(),
            "duplicate field `sendReferralInviteEmails`");
  EXPECT_TRUE(read_add_invite_link_domain_restriction(R"({"addInviteLinkDomainRestriction":{"ok":true}})"));
}

TEST(ResponseReaders, DelinquencyStatus) {
  EXPECT_TRUE(std::holds_alternative<delinquency::PastDue>(delinquency_status_from("PAST_DUE")));
  EXPECT_TRUE(std::holds_alternative<delinquency::Unpaid>(delinquency_status_from("UNPAID")));
  // The match is case-sensitive: the lower-case spelling becomes Unknown, which keeps the received
  // text for the caller.
  auto unknown = delinquency_status_from("past_due");
  ASSERT_TRUE(std::holds_alternative<delinquency::Unknown>(unknown));
  EXPECT_EQ(std::get<delinquency::Unknown>(unknown).text, "past_due");
}

}  // namespace
}  // namespace kivo::server::graphql
