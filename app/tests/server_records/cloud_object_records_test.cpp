/*
 * Checks how JSON answers become typed cloud object records, and how the request context is
 * written back out as operation variables. Readers that take text can see repeated keys, while
 * those ending in _value start from JSON that is already parsed. Both kinds return either the
 * record or an error, and the tests look at the success before they use the value. Unlisted type
 * names become fallback variants, whereas missing keys, wrong types and numbers out of range fail
 * the read.
 */
#include "server/graphql/cloud_object_records.h"

#include <gtest/gtest.h>

namespace kivo::server::graphql {
namespace {

using nlohmann::json;

// The valid record that the metadata tests start from. Cases that drop or change a key edit a
// parsed copy, and the case with a repeated key edits the text itself.
const char* const kMetadata = R"({
  "creatorUid": "u-1", "currentEditorUid": null, "isWelcomeObject": false, "lastEditorUid": "u-2",
  "metadataLastUpdatedTs": "2026-12-01T10:00:00Z",
  "parent": {"__typename": "Space", "uid": "team-9", "type": "Team"},
  "revisionTs": "2026-12-01T09:00:00Z", "trashedTs": null, "uid": "obj-1"})";

TEST(CloudObjectRecords, MetadataReadsInAnyKeyOrderSkippingUnknownKeys) {
  auto metadata = read_object_metadata(kMetadata);
  ASSERT_TRUE(metadata) << metadata.error();
  EXPECT_EQ(metadata->creator_uid, "u-1");
  EXPECT_EQ(metadata->current_editor_uid, std::nullopt);
  EXPECT_EQ(metadata->trashed_ts, std::nullopt) << "null: not in the trash";
  EXPECT_EQ(metadata->parent, ObjectContainer(container::Space{"team-9", SpaceType::Team}));
  EXPECT_EQ(metadata->uid, "obj-1");

  // Reverse order, with unknown keys holding nested values between the known ones.
  json value = json::parse(kMetadata);
  // The nested "uid" inside "extra" must not be taken for the record's own. Starting with this
  // unknown key also lets each pass of the loop begin with a comma.
  std::string reversed = "{\"extra\": {\"uid\": [1, {\"a\": []}]}";
  // nlohmann's json keeps object keys sorted, so walking backwards gives "uid" first and
  // "creatorUid" last. Each known key is followed by an unknown one holding nested arrays, which
  // the reader has to step over whole.
  for (auto it = value.rbegin(); it != value.rend(); ++it) {
    reversed += ", \"" + it.key() + "\": " + it.value().dump() + ", \"x" + it.key() + "\": [[{}]]";
  }
  reversed += "}";
  EXPECT_EQ(read_object_metadata(reversed), metadata);
}

TEST(CloudObjectRecords, ReadErrorsNameTheKeyOrTheRecord) {
  struct Case {
    std::string text, error;
  };
  // Erasing the key differs from setting it to null: a null "trashedTs" reads as not in the trash,
  // but an absent one is an error.
  json without_trashed = json::parse(kMetadata);
  without_trashed.erase("trashedTs");
  json null_uid = json::parse(kMetadata);
  null_uid["uid"] = nullptr;
  json bad_space = json::parse(kMetadata);
  bad_space["parent"]["type"] = "Org";
  // The repeated key is inserted into the raw text just after the opening brace, because a parsed
  // json object holds one value per key and would lose the repetition.
  const std::vector<Case> cases = {
      {without_trashed.dump(), "missing field `trashedTs`"},
      {null_uid.dump(), "invalid type: null, expected a string"},
      {bad_space.dump(), "unknown variant `Org`, expected `Team` or `User`"},
      {"[1]", "invalid type: array, expected struct ObjectMetadata"},
      {std::string(kMetadata).insert(1, "\"uid\": \"first\", "), "duplicate field `uid`"},
  };
  for (const auto& c : cases) {
    auto read = read_object_metadata(c.text);
    ASSERT_FALSE(read) << c.text;
    // The whole message is compared here, so any change of wording in the reader shows up.
    EXPECT_EQ(read.error(), c.error) << c.text;
  }
}

TEST(CloudObjectRecords, UnknownTypenamesAndObjectTypesAreTheFallbackVariants) {
  // An unlisted container type is not an error, even when it carries keys such as "uid".
  EXPECT_EQ(read_object_container_value(json::parse(R"({"__typename": "Drive", "uid": "d"})")),
            ObjectContainer(container::Unknown{}));
  EXPECT_EQ(read_object_container_value(json::parse(R"({"__typename": "FolderContainer", "folderUid": "f-3"})")),
            ObjectContainer(container::Folder{"f-3"}));

  EXPECT_EQ(read_object_type_value("Preference"), ObjectType::Unknown);
  EXPECT_EQ(read_object_type_value("Notebook"), ObjectType::Notebook);
  EXPECT_EQ(object_type_text(ObjectType::Workflow), "Workflow");
  EXPECT_FALSE(object_type_text(ObjectType::Unknown)) << "the fallback carries no text to write back";

  // The unknown "hint" key is skipped, and the type name alone decides which member of the error
  // variant is filled.
  auto limit = read_user_facing_error_value(json::parse(
      R"({"__typename": "SharedObjectsLimitExceeded", "message": "Too many", "objectType": "Workflow", "limit": 5, "hint": {}})"));
  ASSERT_TRUE(limit) << limit.error();
  // get_if returns null for another variant member, so the pointer is asserted before the fields
  // are read through it.
  const auto* shared = std::get_if<user_facing_error::SharedObjectsLimitExceeded>(&*limit);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->limit, 5);
  EXPECT_EQ(shared->object_type, ObjectType::Workflow);
  EXPECT_EQ(shared->message, "Too many");
  // 4294967296 is 2 to the power 32, one past the largest unsigned 32-bit integer. The read must
  // fail, since cutting the value to 32 bits would give a limit of 0.
  EXPECT_FALSE(read_user_facing_error_value(json::parse(
      R"({"__typename": "PersonalObjectsLimitExceeded", "message": "m", "objectType": "Folder", "limit": 4294967296})")));
  // The fallback needs no message or other member, only a type name that is not listed.
  EXPECT_EQ(read_user_facing_error_value(json::parse(R"({"__typename": "RateLimited"})")),
            UserFacingError(user_facing_error::Unknown{}));
}

TEST(CloudObjectRecords, MutationOutputsAndRequestContextVariables) {
  auto onboarded = read_set_user_is_onboarded(R"({"setUserIsOnboarded": {"ok": true}, "other": 1})");
  ASSERT_TRUE(onboarded) << onboarded.error();
  // The member's value is kept as plain JSON, without being read into a typed record.
  EXPECT_EQ(onboarded->set_user_is_onboarded, json::parse(R"({"ok": true})"));
  // Both values are empty objects, so the error comes from the repetition of the key and not from
  // a conflict between the values.
  auto twice = read_set_user_is_onboarded(R"({"setUserIsOnboarded": {}, "setUserIsOnboarded": {}})");
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "duplicate field `setUserIsOnboarded`");
  EXPECT_EQ(read_set_user_is_onboarded("[]").error(), "invalid type: array, expected struct SetUserIsOnboarded");

  auto created = read_bulk_create_generic_string_objects_output(R"({"objects": [{"uid": "a"}, {"uid": "b"}]})");
  ASSERT_TRUE(created) << created.error();
  EXPECT_EQ(created->objects.size(), 2u);
  EXPECT_EQ(read_bulk_create_generic_string_objects_output("{}").error(), "missing field `objects`");

  const json context = json::parse(R"({"clientContext": {"version": "v1"}})");
  // The flag picks the layout: false gives one line without spaces, true gives lines indented by
  // two spaces.
  EXPECT_EQ(request_context_variables(context, false), R"({"requestContext":{"clientContext":{"version":"v1"}}})");
  EXPECT_EQ(request_context_variables(context, true),
            "{\n  \"requestContext\": {\n    \"clientContext\": {\n      \"version\": \"v1\"\n    }\n  }\n}");
  // The keys must come in the order query, variables, operationName. A plain nlohmann json object
  // would sort operationName to the front, so the body can't simply be dumped from one.
  const std::string body = request_context_operation_body("query Q { x }", context, "Q");
  EXPECT_LT(body.find("\"query\""), body.find("\"variables\""));
  EXPECT_LT(body.find("\"variables\""), body.find("\"operationName\""));
}

}  // namespace
}  // namespace kivo::server::graphql
