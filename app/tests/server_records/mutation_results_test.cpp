// The data records of the result-union mutations: the one member read strictly, the union's
// member chosen by "__typename", and the two typed success records.
#include <gtest/gtest.h>

#include <string>

#include "server/graphql/mutation_results.h"

namespace kivo::server::graphql {
namespace {

TEST(MutationData, ReadsTheOperationsMemberAndChoosesTheUnionMember) {
  // The type name follows "success" here, so the reader has to find it before it can choose the
  // member, whatever its place. The unknown "extra" key ahead of the operation's own key is
  // skipped.
  const auto trash = read_mutation_data(
      Mutation::TrashObject,
      R"({"extra":[1,{"a":null}],"trashObject":{"success":true,"__typename":"TrashObjectOutput"}})");
  ASSERT_TRUE(trash) << trash.error();
  const auto* output = std::get_if<mutation_result::Output>(&trash->result);
  ASSERT_TRUE(output);
  // "__typename" is used up in choosing the variant and does not appear among the members that are
  // kept.
  EXPECT_EQ(output->members, nlohmann::json::parse(R"({"success":true})"));

  const auto error = read_mutation_data(Mutation::ShareBlock,
                                        R"({"shareBlock":{"__typename":"UserFacingError","error":{"message":"m"}}})");
  ASSERT_TRUE(error) << error.error();
  EXPECT_TRUE(std::holds_alternative<mutation_result::UserFacingError>(error->result));
  // The autosuggestion's union lists no error: the name is the union's fallback.
  const auto mark = read_mutation_data(Mutation::MarkAcceptedIntelligentAutosuggestion,
                                       R"({"markAcceptedIntelligentAutosuggestion":{"__typename":"UserFacingError"}})");
  ASSERT_TRUE(mark) << mark.error();
  ASSERT_TRUE(std::holds_alternative<mutation_result::Unlisted>(mark->result));
  // The same type name gave an error variant for ShareBlock, so the choice depends on the mutation
  // as well as on the name. The fallback keeps the name it was given.
  EXPECT_EQ(std::get<mutation_result::Unlisted>(mark->result).type_name, "UserFacingError");

  // The members of the typed record may come before its "__typename".
  const auto guest = read_mutation_data(
      Mutation::RemoveObjectGuest,
      R"({"removeObjectGuest":{"objectPermissions":{"guests":[]},"responseContext":{"serverVersion":"1"},"__typename":"RemoveObjectGuestOutput"}})");
  ASSERT_TRUE(guest) << guest.error();
  // This mutation's success has a typed record of its own in the variant, so looking for the
  // general Output would not find it.
  const auto* removed = std::get_if<RemoveObjectGuestOutput>(&guest->result);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->object_permissions, nlohmann::json::parse(R"({"guests":[]})"));
}

TEST(MutationData, NamesWhatIsWrongWithTheRecord) {
  // The operation decides which key is looked for and which struct name the message carries. Being
  // typed, the guest removal also fails when one of its own members is absent. In the last case
  // the record is complete but followed by a stray x, and text after the record makes the read
  // fail.
  const std::tuple<Mutation, std::string_view, std::string_view> cases[] = {
      {Mutation::ShareBlock, R"({"other":1})", "missing field `shareBlock`"},
      {Mutation::ShareBlock, R"({"shareBlock":{"__typename":"ShareBlockOutput"},"shareBlock":{"__typename":"ShareBlockOutput"}})",
       "duplicate field `shareBlock`"},
      {Mutation::ShareBlock, R"([{"__typename":"ShareBlockOutput"}])", "expected struct ShareBlock"},
      {Mutation::TransferGenericStringObjectOwner, R"("x")", "expected struct TransferGenericStringObjectOwner"},
      {Mutation::MoveObject, R"({"moveObject":{"uid":"u"}})", "missing field `__typename`"},
      {Mutation::RemoveObjectGuest, R"({"removeObjectGuest":{"__typename":"RemoveObjectGuestOutput","objectPermissions":{}}})",
       "missing field `responseContext`"},
      {Mutation::MoveObject, R"({"moveObject":{"__typename":"MoveObjectOutput"}} x)", ""},
  };
  for (const auto& [mutation, text, error] : cases) {
    const auto read = read_mutation_data(mutation, text);
    ASSERT_FALSE(read) << text;
    EXPECT_NE(read.error().find(error), std::string::npos) << text << ": " << read.error();
  }
}

TEST(MutationData, ReferralInvitesListTheAddressesSentTo) {
  // The type name may be present, as here, or left out, as in the next read: it is an unknown key
  // to this reader and is skipped.
  const auto sent = read_send_referral_invite_emails_output_value(
      nlohmann::json::parse(R"({"__typename":"SendReferralInviteEmailsOutput","successfulEmails":["a@b.c"],"responseContext":{}})"));
  ASSERT_TRUE(sent) << sent.error();
  EXPECT_EQ(sent->successful_emails, (std::vector<std::string>{"a@b.c"}));
  // An empty list is a valid answer meaning that no address was sent to. Only an absent list is an
  // error.
  const auto none = read_send_referral_invite_emails_output_value(
      nlohmann::json::parse(R"({"successfulEmails":[],"responseContext":{}})"));
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->successful_emails.empty());
  // One element that is not a string fails the whole read, so the addresses before it are not
  // returned as a partial list.
  const auto number = read_send_referral_invite_emails_output_value(
      nlohmann::json::parse(R"({"successfulEmails":["a@b.c",7],"responseContext":{}})"));
  ASSERT_FALSE(number);
  EXPECT_NE(number.error().find("invalid type"), std::string::npos);
  // Both required keys are absent here, and the message names the list, not the response context.
  const auto missing = read_send_referral_invite_emails_output_value(nlohmann::json::parse(R"({})"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "missing field `successfulEmails`");
}

}  // namespace
}  // namespace kivo::server::graphql
