// A plan as the service's answers carry it: every record and policy read, open names kept, and
// the faults of a damaged answer named.
#include <gtest/gtest.h>

#include <string>

#include "server/graphql/billing_metadata.h"

namespace kivo::server::graphql {
namespace {

// Builds the plan part of an answer. The session sharing policy is spliced in as raw JSON, so a
// test can damage that one nested policy while the rest stays readable. The text mixes the shapes
// a reader must take: null policies, "limit" before "isUnlimited" as well as after it, and the key
// "color", which no check below expects back.
std::string tier(std::string_view session_sharing = R"({"enabled":true,"maxSessionBytesSize":104857600})") {
  return R"({"name":"Team","description":"For teams","kivoAiPolicy":{"limit":150,"isPromptSuggestionsToggleable":true,)"
         R"("isNextCommandEnabled":false,"isVoiceEnabled":true},"teamSizePolicy":{"isUnlimited":false,"limit":10},)"
         R"("sharedNotebooksPolicy":null,"sharedWorkflowsPolicy":{"limit":-1,"isUnlimited":true},"sessionSharingPolicy":)" +
         std::string(session_sharing) +
         R"(,"aiAutonomyPolicy":{"enabled":false},"telemetryDataCollectionPolicy":{"default":true,"toggleable":false},)"
         R"("ugcDataCollectionPolicy":null,"color":"blue"})";
}

// Wraps a plan in a whole answer. The customer goes between quotes and must be a bare name, while
// the agreements and the tier are raw JSON. The delinquency status is fixed at PAST_DUE.
std::string metadata(std::string_view customer, std::string_view agreements, std::string_view tier_text) {
  return R"({"customerType":")" + std::string(customer) + R"(","delinquencyStatus":"PAST_DUE","tier":)" +
         std::string(tier_text) + R"(,"serviceAgreements":)" + std::string(agreements) + "}";
}

TEST(BillingMetadata, ReadsThePlanWithItsTypedPoliciesAndAgreements) {
  // The two agreements give their keys in different orders, so a reader that went by position
  // would mix up their fields.
  const auto read = read_billing_metadata(metadata(
      "TEAM",
      R"([{"type":"TEAM","status":"CANCELED","stripeSubscriptionId":null,"currentPeriodEnd":"2026-01-31T10:00:00.5+02:00"},)"
      R"({"currentPeriodEnd":"2026-02-01T00:00:00Z","status":"PAUSED","stripeSubscriptionId":"sub_1","type":"FREE"}])",
      tier()));
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->customer_type.known, CustomerKind::Team);
  EXPECT_TRUE(std::holds_alternative<delinquency::PastDue>(read->delinquency_status));
  const TierPolicies& t = read->tier;
  EXPECT_EQ(t.name, "Team");
  EXPECT_EQ(t.kivo_ai, (KivoAiPolicy{150, true, false, true}));
  // LimitPolicy takes the unlimited flag first and the limit second, the reverse of the key order
  // in the shared workflows policy, whose -1 is kept as it came beside the true flag.
  EXPECT_EQ(t.team_size, (LimitPolicy{false, 10}));
  EXPECT_FALSE(t.shared_notebooks) << "null is no policy, not a default one";
  EXPECT_EQ(t.shared_workflows, (LimitPolicy{true, -1}));
  EXPECT_EQ(t.session_sharing, (SessionSharingPolicy{true, 104'857'600}));
  EXPECT_EQ(t.ai_autonomy, AiAutonomyPolicy{false});
  EXPECT_EQ(t.telemetry_data_collection, (DataCollectionPolicy{true, false}));
  EXPECT_FALSE(t.ugc_data_collection);
  ASSERT_EQ(read->service_agreements.size(), 2u);
  const auto& first = read->service_agreements[0];
  EXPECT_EQ(first.status.known, ServiceAgreementStatusKind::Canceled);
  EXPECT_FALSE(first.stripe_subscription_id);
  EXPECT_EQ(first.type.known, CustomerKind::Team);
  using std::chrono::sys_days;
  // The offset is taken off to get UTC: 10:00:00.5 at +02:00 is 08:00:00.5, hence eight hours and
  // 500 milliseconds after midnight.
  EXPECT_EQ(first.current_period_end,
            sys_days{std::chrono::January / 31 / 2026} + std::chrono::hours(8) + std::chrono::milliseconds(500));
  const auto& second = read->service_agreements[1];
  // A status the enum lacks does not fail the read: known stays empty and the text is kept in
  // other. An agreement's type follows the same rule, so "FREE" ends up as text there.
  EXPECT_EQ(second.status.known, std::nullopt);
  EXPECT_EQ(second.status.other, "PAUSED");
  EXPECT_EQ(second.stripe_subscription_id, std::optional<std::string>("sub_1"));
  EXPECT_EQ(second.type.known, std::nullopt) << "an agreement is never for the free plan";
  EXPECT_EQ(second.type.other, "FREE");

  // An unlisted customer type is kept as text too, and an empty agreement list is valid, unlike an
  // absent one, which the next test refuses.
  const auto open = read_billing_metadata(metadata("SPACE_PLAN", "[]", tier()));
  ASSERT_TRUE(open) << open.error().message;
  EXPECT_EQ(open->customer_type, (CustomerType{std::nullopt, "SPACE_PLAN"}));
  EXPECT_TRUE(open->service_agreements.empty());
}

TEST(BillingMetadata, NamesWhatIsWrongWithADamagedAnswer) {
  // Each case pairs an answer with a piece of the message it must produce. Most damage sits in a
  // nested record and must still fail the whole read. 2147483648 is one past the largest signed
  // 32-bit integer, so the size is refused and not wrapped. A policy written as an array and a
  // date without a time are refused as well.
  const std::pair<std::string, std::string_view> cases[] = {
      {R"({"customerType":"PRO","delinquencyStatus":"UNPAID","tier":)" + tier() + "}", "missing field `serviceAgreements`"},
      {R"({"customerType":"PRO","customerType":"PRO","delinquencyStatus":"UNPAID","tier":)" + tier() +
           R"(,"serviceAgreements":[]})",
       "duplicate field `customerType`"},
      {metadata("PRO", "[]", tier(R"({"enabled":true})")), "missing field `maxSessionBytesSize`"},
      {metadata("PRO", "[]", tier(R"({"enabled":true,"maxSessionBytesSize":2147483648})")), ""},
      {metadata("PRO", "[]", tier(R"({"enabled":"yes","maxSessionBytesSize":1})")), "invalid type"},
      {metadata("PRO", "[]", tier(R"([true,1])")), ""},
      {metadata("PRO", R"([{"currentPeriodEnd":"2026-02-01","status":"ACTIVE","stripeSubscriptionId":null,"type":"PRO"}])",
                tier()),
       "invalid RFC 3339 timestamp"},
      {metadata("PRO", "{}", tier()), ""},
      {metadata("PRO", "[]", R"({"name":"x"})"), "missing field `description`"},
  };
  for (const auto& [text, error] : cases) {
    const auto read = read_billing_metadata(text);
    ASSERT_FALSE(read) << text;
    // The message is searched for the expected piece, so text around it may change without
    // breaking the case.
    EXPECT_NE(read.error().message.find(error), std::string::npos) << text << ": " << read.error().message;
  }
}

}  // namespace
}  // namespace kivo::server::graphql
