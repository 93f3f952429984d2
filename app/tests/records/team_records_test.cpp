/*
 * Feeds JSON text to the record readers for members, invites, domain restrictions and teams, then
 * checks the values read or the exact error. The tests mostly go through `read_array`, which
 * applies one element reader to a whole document, so a failure in one element becomes the failure
 * of the whole read. One test drives a `JsonReader` by hand instead, opening the array before it
 * asks for elements, to check the reported position.
 */
#include <gtest/gtest.h>

#include "serialization/record_reader.h"
#include "workspaces/team_records.h"

namespace kivo::workspaces {
namespace {

using serialization::JsonError;
using serialization::JsonReader;

template <class Read>
auto read_array(std::string_view text, Read read) {
  return serialization::read_document(text, [&](JsonReader& r) { return serialization::read_list(r, "a sequence", read); });
}

TEST(TeamRecords, ReadsMembersInvitesAndRestrictions) {
  // The second object puts `email` before `uid` and carries a key the record lacks. Both members
  // still read, so fields are matched by name and an unknown value is skipped whole, nested array
  // included.
  auto members = read_array(R"([{"uid": "u1", "email": "a@b.c"}, {"email": "d@e.f", "uid": "u2", "extra": {"x": [1]}}])",
                            read_team_member);
  ASSERT_TRUE(members) << members.error().text();
  EXPECT_EQ(*members, (std::vector<TeamMember>{{"u1", "a@b.c"}, {"u2", "d@e.f"}}));

  auto empty = read_array(" [ ] ", read_workspace_member);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());

  auto invites = read_array(R"([{"email": "x@y.z", "expired": false, "note": [{"a": 1}, 2]}])", read_email_invite);
  ASSERT_TRUE(invites) << invites.error().text();
  EXPECT_EQ(*invites, (std::vector<EmailInvite>{{"x@y.z", false}}));

  auto domains = read_array(R"([{"uid": "r", "domain": "kivo.dev"}])", read_invite_link_domain_restriction);
  ASSERT_TRUE(domains);
  EXPECT_EQ(domains->at(0).domain, "kivo.dev");
}

TEST(TeamRecords, TeamReadsItsMembersAndFailsWithOne) {
  auto teams = read_array(R"([{"uid": "t", "name": "Core", "adminUid": "u1", "members": []},
                              {"uid": "t2", "name": "Ops", "adminUid": "u2", "members": [{"uid": "u2", "email": "o@p"}]}])",
                          read_team);
  ASSERT_TRUE(teams) << teams.error().text();
  EXPECT_TRUE(teams->at(0).members.empty());
  EXPECT_EQ(teams->at(1).members, (std::vector<TeamMember>{{"u2", "o@p"}}));

  // The inner member's error comes out of the team reader unchanged: it names `email`, not
  // `members`.
  auto bad = read_array(R"([{"uid": "t", "name": "Core", "adminUid": "u1", "members": [{"uid": "u"}]}])", read_team);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, JsonError::Kind::MissingField);
  EXPECT_EQ(bad.error().message, "missing field `email`");
}

TEST(TeamRecords, Failures) {
  struct Case {
    std::string_view input;
    JsonError::Kind kind;
    std::string_view message;
  };
  // Keys are matched by exact case: `Uid` is skipped as an unknown key, so the error is the
  // missing `uid`. The last input stops inside the object, after a complete pair, which counts as
  // end of input and not as a syntax error.
  const Case cases[] = {
      {R"([{"uid": "u"}])", JsonError::Kind::MissingField, "missing field `email`"},
      {R"([{"uid": "u", "uid": "v", "email": "e"}])", JsonError::Kind::DuplicateField, "duplicate field `uid`"},
      {R"([{"Uid": "u", "email": "e"}])", JsonError::Kind::MissingField, "missing field `uid`"},
      {R"([["u", "e"]])", JsonError::Kind::InvalidType, "invalid type: sequence, expected struct TeamMember"},
      {R"([{"uid": 3, "email": "e"}])", JsonError::Kind::InvalidType, "invalid type: integer `3`, expected a string"},
      {R"([, {"uid": "u", "email": "e"}])", JsonError::Kind::Syntax, "expected value"},
      {R"([{"uid": "u", "email": "e"} {"uid": "u", "email": "e"}])", JsonError::Kind::Syntax, "expected `,` or `]`"},
      {R"([{"uid": "u", "email": "e"},])", JsonError::Kind::Syntax, "trailing comma"},
      {R"([{"uid": "u", "email": "e")", JsonError::Kind::EndOfInput, "EOF while parsing an object"},
  };
  for (const auto& c : cases) {
    auto read = read_array(c.input, read_team_member);
    ASSERT_FALSE(read) << c.input;
    EXPECT_EQ(read.error().kind, c.kind) << c.input;
    EXPECT_EQ(read.error().message, c.message) << c.input;
  }
}

TEST(TeamRecords, ElementReaderWalksAnArrayAndReportsPositions) {
  JsonReader reader("[\n  {\"uid\": \"a\", \"email\": \"b\"},\n  {\"uid\": \"c\"}\n]");
  ASSERT_TRUE(reader.begin_array("a sequence"));
  // The flag tells the reader whether this is the first element, and so whether a comma must come
  // before it. The outer layer of the result is success or error, the inner one whether an element
  // was there.
  auto first = next_team_member(reader, true);
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((*first)->uid, "a");
  auto second = next_team_member(reader, false);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().line, 3u);
  EXPECT_EQ(second.error().text(), "missing field `email` at line 3 column 14");
}

TEST(TeamRecords, DeepNestingInASkippedValueFailsAtTheLimit) {
  // The brackets balance, so the depth limit is the only reason to fail, and it applies even
  // though `x` is not a field of the record.
  std::string deep = R"([{"uid": "u", "email": "e", "x": )" + std::string(200, '[') + std::string(200, ']') + "}]";
  auto read = read_array(deep, read_team_member);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind, JsonError::Kind::DepthLimit);
}

}  // namespace
}  // namespace kivo::workspaces
