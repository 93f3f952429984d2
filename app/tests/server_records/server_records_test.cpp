// Folder, user, parameter and experiment records: keys in any order, unknown keys skipped,
// repeated and missing keys named, no positional array form; and the six mutation roots.
#include <gtest/gtest.h>

#include <string>

#include "server/graphql/mutation_results.h"
#include "server/graphql/server_records.h"

namespace kivo::server::graphql {
namespace {

// Valid metadata placed inside each folder below. It is kept as text so that a case can cut into
// it and repeat a key.
constexpr const char* kMetadata =
    R"({"creatorUid":"u-1","currentEditorUid":null,"isWelcomeObject":false,"lastEditorUid":null,)"
    R"("metadataLastUpdatedTs":"t1","parent":{"__typename":"Space","uid":"s","type":"User"},)"
    R"("revisionTs":"t2","trashedTs":null,"uid":"f-1"})";

// Builds a folder whose fixed keys sit between two optional pieces of text. A head must end with a
// comma and a tail must begin with one, or the result is not JSON. Because the fixed part holds
// "isKivoPack" and "name", a head that gives either of them makes a repeated key.
std::string folder_text(const std::string& head, const std::string& tail = "") {
  return "{" + head + R"("isKivoPack":true,"permissions":{"space":"User"},"metadata":)" + kMetadata +
         R"(,"name":"Projects")" + tail + "}";
}

TEST(ServerRecords, AFolderReadsWithItsKeysInAnyOrderAndSkipsOthers) {
  const std::string text = folder_text("", R"(,"extra":[1,{"a":[2]}])");
  // The same text goes through the text reader and the reader of parsed values, and both results
  // must pass the same checks, so the two paths can't drift apart unnoticed.
  for (const auto& folder : {read_folder(text), read_folder_value(nlohmann::json::parse(text))}) {
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(folder->name, "Projects");
    EXPECT_TRUE(folder->is_kivo_pack);
    EXPECT_EQ(folder->metadata.uid, "f-1");
    // Permissions are kept as plain JSON and compared as such.
    EXPECT_EQ(folder->permissions, nlohmann::json::parse(R"({"space":"User"})"));
  }
}

TEST(ServerRecords, RecordErrorsNameTheKeyOrTheExpectedRecord) {
  // A std::string copy, so that the cases can join it and cut it. Taking off its last character
  // removes the closing brace, which lets a second "uid" be added before the metadata is closed
  // again.
  const std::string meta = kMetadata;
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {folder_text(R"("name":"a",)"), "duplicate field `name`"},
      // A repeated key inside the folder's metadata is seen in response text as well.
      {R"({"name":"a","isKivoPack":false,"permissions":{},"metadata":)" + meta.substr(0, meta.size() - 1) +
           R"(,"uid":"again"}})",
       "duplicate field `uid`"},
      {R"({"name":"a","metadata":)" + meta + R"(,"permissions":{}})", "missing field `isKivoPack`"},
      // Both "name" and "permissions" absent: the first in field order is named.
      {R"({"isKivoPack":true,"metadata":)" + meta + "}", "missing field `name`"},
      {R"({"name":7,"isKivoPack":true,"metadata":)" + meta + R"(,"permissions":{}})", "expected a string"},
      {R"(["Projects",{},{},true])", "expected struct Folder"},
      {R"(null)", "expected struct Folder"},
  };
  // Each message is searched for its expected piece, so the reader may say more, such as where the
  // fault is.
  for (const auto& c : cases) {
    const auto folder = read_folder(c.text);
    ASSERT_FALSE(folder) << c.text;
    EXPECT_NE(folder.error().find(c.error), std::string::npos) << c.text << " -> " << folder.error();
  }
  // The array form is refused for parsed values as well: fields are found by key and not by place.
  EXPECT_FALSE(read_folder_value(nlohmann::json::parse(R"(["Projects",{},{},true])")));
}

TEST(ServerRecords, FolderWithDescendantsChoosesEachMemberByItsTypeName) {
  const std::string folder = folder_text("");
  // Four descendants, with the type name first, last, unlisted and on a full folder. The outer
  // "__typename" sits between the record's own two keys.
  const std::string after = R"({"folder":)" + folder + R"(,"__typename":"FolderWithDescendants","descendants":[)" +
                            R"({"__typename":"Notebook","uid":"n"},{"uid":"w","__typename":"Workflow"},)" +
                            R"({"__typename":"Dashboard"},)" + folder_text(R"("__typename":"Folder",)") + "]}";
  auto value = nlohmann::json::parse(after);
  // The type name is taken out before the read, so the record must be readable without it.
  value.erase("__typename");
  // Parsing has sorted the keys by now, which puts "__typename" ahead of the lower-case keys in
  // every object. The order written above is therefore gone, and reading a late type name is
  // checked from text further down.
  const auto read = read_folder_with_descendants_value(value);
  ASSERT_TRUE(read) << read.error();
  // The unlisted "Dashboard" still counts as a descendant: it is kept with its type name and is
  // not dropped from the list.
  ASSERT_EQ(read->descendants.size(), 4u);
  // The type name is removed from the members that a notebook keeps.
  EXPECT_EQ(std::get<cloud_object::Notebook>(read->descendants[0]).members, nlohmann::json::parse(R"({"uid":"n"})"));
  EXPECT_TRUE(std::holds_alternative<cloud_object::Workflow>(read->descendants[1]));
  EXPECT_EQ(std::get<cloud_object::Unknown>(read->descendants[2]).type_name, "Dashboard");
  EXPECT_EQ(std::get<Folder>(read->descendants[3]).name, "Projects");
  EXPECT_EQ(read->folder.name, "Projects");

  // A folder member from text: "__typename" after its fields, and its own repeated keys seen.
  const auto member = read_cloud_object(folder_text("", R"(,"__typename":"Folder")"));
  ASSERT_TRUE(member) << member.error();
  EXPECT_EQ(std::get<Folder>(*member).name, "Projects");
  // The head repeats "isKivoPack", which the fixed part also gives. The repetition must be noticed
  // even though the type name that makes this a folder comes at the very end.
  EXPECT_FALSE(read_cloud_object(folder_text(R"("isKivoPack":true,)", R"(,"__typename":"Folder")")));
  // An empty descendants list doesn't make up for the missing folder.
  EXPECT_FALSE(read_folder_with_descendants_value(nlohmann::json::parse(R"({"descendants":[]})")));
}

TEST(ServerRecords, TheWorkspacesUserNeedsItsExperimentsKeyEvenWhenNull) {
  // A null list reads as an empty optional, and the last part of this test shows that leaving the
  // key out is an error instead. The two must stay apart.
  const auto user = read_workspaces_metadata_user_value(nlohmann::json::parse(
      R"({"experiments":null,"workspaces":[],"discoverableTeams":[],"isEligibleForReverseTeamTrial":false})"));
  ASSERT_TRUE(user) << user.error();
  EXPECT_FALSE(user->experiments);
  EXPECT_FALSE(user->is_eligible_for_reverse_team_trial);

  // One known name, the same name in lower case and one that isn't listed. Unlisted names are held
  // as strings in the same list, so its size and order are those of the answer.
  const auto listed = read_workspaces_metadata_user_value(nlohmann::json::parse(
      R"({"experiments":["SESSION_SHARING_EXPERIMENT","session_sharing_experiment","NEW_THING"],)"
      R"("workspaces":[{"uid":"w"}],"discoverableTeams":[],"isEligibleForReverseTeamTrial":true})"));
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->experiments->size(), 3u);
  // The comparison is made on the variant inside the experiment, which proves that the enum value
  // was stored and not its text.
  EXPECT_EQ((*listed->experiments)[0].value, (ServerExperiment{ServerExperimentName::SessionSharingExperiment}.value));
  // Case matters: a known name in lower case is kept as text.
  EXPECT_EQ(std::get<std::string>((*listed->experiments)[1].value), "session_sharing_experiment");
  EXPECT_EQ(std::get<std::string>((*listed->experiments)[2].value), "NEW_THING");

  // The other three keys are present, so the message can only come from the absent one.
  const auto without = read_workspaces_metadata_user_value(
      nlohmann::json::parse(R"({"workspaces":[],"discoverableTeams":[],"isEligibleForReverseTeamTrial":false})"));
  ASSERT_FALSE(without);
  EXPECT_EQ(without.error(), "missing field `experiments`");
  // One bad element fails the whole list.
  EXPECT_FALSE(read_workspaces_metadata_user_value(nlohmann::json::parse(
      R"({"experiments":["REVERSE_TRIAL_CONTROL",3],"workspaces":[],"discoverableTeams":[],)"
      R"("isEligibleForReverseTeamTrial":false})")));
}

TEST(ServerRecords, SmallRecordsFromTextAndFromValues) {
  // The unknown "x" is skipped and the team stays in the list as it came.
  const auto teams = read_discoverable_teams_user(R"({"discoverableTeams":[{"teamUid":"t"}],"x":1})");
  ASSERT_TRUE(teams) << teams.error();
  EXPECT_EQ(teams->discoverable_teams.size(), 1u);
  // Both lists are empty and equal, yet the repeated key alone fails the read.
  EXPECT_FALSE(read_discoverable_teams_user(R"({"discoverableTeams":[],"discoverableTeams":[]})"));

  const auto parameter = read_generated_command_parameter(R"({"id":"p1","description":"the file"})");
  ASSERT_TRUE(parameter) << parameter.error();
  // The struct takes the description first and the id second, the reverse of the text above, so
  // this also shows that the fields are matched by key.
  EXPECT_EQ(*parameter, (GeneratedCommandParameter{"the file", "p1"}));
  const auto no_id = read_generated_command_parameter_value(nlohmann::json::parse(R"({"description":"d"})"));
  ASSERT_FALSE(no_id);
  EXPECT_EQ(no_id.error(), "missing field `id`");

  // Goes through the whole enum by number, so its values must run from 0 to the count without
  // gaps. A new name whose text does not read back to the same value fails here.
  for (std::size_t i = 0; i < kServerExperimentNameCount; ++i) {
    const auto name = static_cast<ServerExperimentName>(i);
    // The quotes make the name a JSON string, since this reader takes JSON text and not a bare
    // word.
    const auto read = read_server_experiment("\"" + std::string(server_experiment_text(name)) + "\"");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->value, (ServerExperiment{name}.value));
  }
  // Unlisted text is accepted, but a value that is not a string is refused, both from text and
  // from parsed JSON.
  EXPECT_FALSE(read_server_experiment("12"));
  EXPECT_FALSE(read_server_experiment_value(nlohmann::json(12)));
}

TEST(ServerRecords, KeyTablesGiveFieldPositions) {
  // Positions count from zero, so 3 is the fourth field. Moving a field in its table changes these
  // numbers.
  EXPECT_EQ(folder_field("isKivoPack"), 3u);
  EXPECT_EQ(generic_string_object_field("serializedModel"), 3u);
  // Position 0 is a match and differs from finding nothing, so a caller has to test whether there
  // is a position and not whether it is zero.
  EXPECT_EQ(workflow_object_field("data"), 0u);
  EXPECT_EQ(participant_list_field("pending_guests"), 5u);
  EXPECT_EQ(workspaces_metadata_user_field("discoverableTeams"), 3u);
  // Exact, case-sensitive matches only.
  EXPECT_FALSE(participant_list_field("Sharer"));
  // The beginning of a known key, here "name", is not a match.
  EXPECT_FALSE(folder_field("nam"));
}

TEST(ServerRecords, TheSixMutationRootsReadTheirResultUnion) {
  // Each answer holds the success member of one mutation. The notebook's edit access shows that
  // the output's type name can't be built from the operation's name: GrabNotebookEditAccess
  // answers with UpdateNotebookEditAccessOutput. The invite link case also puts an unknown key
  // before the root.
  struct Case {
    Mutation mutation;
    std::string text;
  } cases[] = {
      {Mutation::CreateWorkflow, R"({"createWorkflow":{"__typename":"CreateWorkflowOutput","workflow":{}}})"},
      {Mutation::GenerateCommands, R"({"generateCommands":{"__typename":"GenerateCommandsOutput"}})"},
      {Mutation::DeleteTeamInvite, R"({"deleteTeamInvite":{"__typename":"DeleteTeamInviteOutput"}})"},
      {Mutation::ResetInviteLinks, R"({"x":2,"resetInviteLinks":{"__typename":"ResetInviteLinksOutput"}})"},
      {Mutation::GrabNotebookEditAccess,
       R"({"grabNotebookEditAccess":{"__typename":"UpdateNotebookEditAccessOutput"}})"},
      {Mutation::UpdateFolder, R"({"updateFolder":{"__typename":"UpdateFolderOutput"}})"},
  };
  for (const auto& c : cases) {
    const auto data = read_mutation_data(c.mutation, c.text);
    ASSERT_TRUE(data) << c.text << " -> " << data.error();
    // All six are read into the general Output variant, without a typed success record.
    EXPECT_TRUE(std::holds_alternative<mutation_result::Output>(data->result)) << c.text;
  }
  // The error member is chosen by its type name, and its empty "error" object does not make the
  // read fail.
  const auto error = read_mutation_data(Mutation::UpdateFolder,
                                        R"({"updateFolder":{"__typename":"UserFacingError","error":{}}})");
  ASSERT_TRUE(error);
  EXPECT_TRUE(std::holds_alternative<mutation_result::UserFacingError>(error->result));
  // The key is present but null. That is an error of type and not a missing field, and it doesn't
  // count as an empty result.
  const auto null_root = read_mutation_data(Mutation::CreateWorkflow, R"({"createWorkflow":null})");
  ASSERT_FALSE(null_root);
  EXPECT_NE(null_root.error().find("invalid type: null"), std::string::npos) << null_root.error();
}

}  // namespace
}  // namespace kivo::server::graphql
