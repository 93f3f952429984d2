// The stored inputs of an agent exchange: what the writer produces reads back equal, and the
// reader accepts and refuses exactly the forms a stored row may hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/persisted_inputs.h"

namespace kivo::ai::persisted {
namespace {

TEST(PersistedInputs, EveryKindOfInputReadsBackAsWritten) {
  // The values sit at the edges of the format: a negative exit code, a command that is not known,
  // results that carry no data, and an empty list of files.
  const std::vector<Input> inputs{
      Query{"list \"files\"\n"},
      ActionResult{"a1", RequestCommandOutputResult{command_output::Success{"ls -la", "total 0\n", -1}}},
      ActionResult{"a2", RequestCommandOutputResult{command_output::Success{std::nullopt, "", 0}}},
      ActionResult{"a3", RequestCommandOutputResult{Cancelled{}}},
      ActionResult{"a4", DelegateToCodeResult{delegate_to_code::Success{"fix it", {{"a.cpp"}, {"b.h"}}}}},
      ActionResult{"a5", DelegateToCodeResult{Error{"no repo"}}},
      ActionResult{"a6", RequestFileEditsResult{file_edits::Success{}}},
      ActionResult{"a7", GetFilesResult{get_files::Success{{}}}},
      ActionResult{"a8", GetFilesResult{Cancelled{}}},
      ActionResult{"a9", SuggestPlanResult{suggest_plan::Accepted{"1. build"}}},
      ActionResult{"a10", DelegateToPlannerResult{delegate_to_planner::Accepted{"plan it"}}},
      ActionResult{"a11", SuggestCreatePlanResult{create_plan::ProceedWithoutPlan{}}},
  };
  const std::string text = write_inputs(inputs);
  // A round trip alone would also pass if writer and reader shared the same mistake, so the exact
  // text is pinned as well: field order, no spaces between tokens, escaped quotes and newline. The
  // prefix stops inside the third input, just after its "id" key.
  const std::string head =
      R"([{"Query":{"text":"list \"files\"\n"}},{"ActionResult":{"id":"a1","result":{"RequestCommandOutput":)"
      R"({"result":{"Success":{"command":"ls -la","output":"total 0\n","exit_code":-1}}}}}},{"ActionResult":{"id")";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // A command that is not known is written as null; the field is not left out.
  EXPECT_NE(text.find(R"({"command":null,"output":"","exit_code":0})"), std::string::npos);
  // A result without data is a bare string, while one with data, such as the error below, is an
  // object with a single key.
  EXPECT_NE(text.find(R"({"RequestFileEdits":{"result":"Success"}})"), std::string::npos);
  EXPECT_NE(text.find(R"({"DelegateToCode":{"result":{"Error":"no repo"}}})"), std::string::npos);
  const auto read = read_inputs(text);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, inputs);
  EXPECT_EQ(write_inputs({}), "[]");
}

TEST(PersistedInputs, AcceptsTheFormsAStoredRowMayHold) {
  // Wraps the text of a Success object in one fixed action result, so that the cases differ in
  // that object alone.
  const auto command = [](std::string_view success) {
    return R"([{"ActionResult":{"id":"x","result":{"RequestCommandOutput":{"result":{"Success":)" + std::string(success) +
           "}}}}}]";
  };
  // The value is inserted as it stands, so it can be an object or a quoted string; the last two
  // cases use one each.
  const auto plan = [](std::string_view value) {
    return R"([{"ActionResult":{"id":"x","result":{"SuggestCreatePlan":{"result":)" + std::string(value) + "}}}}]";
  };
  // In turn: spaces around tokens, an unknown field that is skipped with its nested value, fields
  // given by position in an array, keys in another order, a command left out and one given as
  // null, which read the same, the lowest 32-bit exit code, and a variant without data written as
  // an object with null or as a bare string.
  const std::pair<std::string, std::vector<Input>> cases[] = {
      {" [ ] ", {}},
      {R"([{"Query":{"text":"hi","mood":[1,{"a":null}]}}])", {Query{"hi"}}},
      {R"([{"Query":["hi"]}])", {Query{"hi"}}},
      {R"([{"ActionResult":{"result":{"GetFiles":{"result":{"Error":"gone"}}},"id":"x"}}])",
       {ActionResult{"x", GetFilesResult{Error{"gone"}}}}},
      {command(R"({"output":"o","exit_code":2})"),
       {ActionResult{"x", RequestCommandOutputResult{command_output::Success{std::nullopt, "o", 2}}}}},
      {command(R"({"command":null,"output":"o","exit_code":-2147483648})"),
       {ActionResult{"x", RequestCommandOutputResult{command_output::Success{std::nullopt, "o", -2147483648}}}}},
      {plan(R"({"CreatePlan":null})"), {ActionResult{"x", SuggestCreatePlanResult{create_plan::CreatePlan{}}}}},
      {plan(R"("CreatePlan")"), {ActionResult{"x", SuggestCreatePlanResult{create_plan::CreatePlan{}}}}},
  };
  for (const auto& [text, expected] : cases) {
    const auto read = read_inputs(text);
    // A refused text ends the test here, since there is no value to compare; a wrong value is only
    // recorded and the loop goes on.
    ASSERT_TRUE(read) << text << ": " << read.error().message;
    EXPECT_EQ(*read, expected) << text;
  }
}

TEST(PersistedInputs, RefusesWhatNoWriterProduces) {
  const auto command = [](std::string_view success) {
    return R"([{"ActionResult":{"id":"x","result":{"RequestCommandOutput":{"result":{"Success":)" + std::string(success) +
           "}}}}}]";
  };
  // The rules behind the cases: fields must be present and not repeated, variant names are
  // case-sensitive, and an input holds exactly one variant. An exit code must fit 32 bits, so
  // 2147483648 is one too many, and must be written as an integer, so 1.0 and 1e2 are refused
  // though their values are whole. Error needs its message, a Success without data takes none, and
  // the whole text must be a single array.
  const std::pair<std::string, std::string_view> cases[] = {
      {R"(["Query"])", "invalid type"},
      {R"([{"Query":{}}])", "missing field `text`"},
      {R"([{"Query":{"text":"a","text":"b"}}])", "duplicate field `text`"},
      {R"([{"query":{"text":"a"}}])", "unknown variant `query`"},
      {R"([{"Query":{"text":"a"},"ActionResult":{}}])", "expected value"},
      {command(R"({"command":"ls","output":"o"})"), "missing field `exit_code`"},
      {command(R"({"output":"o","exit_code":2147483648})"), ""},
      {command(R"({"output":"o","exit_code":1.0})"), ""},
      {command(R"({"output":"o","exit_code":1e2})"), ""},
      {R"([{"ActionResult":{"id":"x","result":{"GetFiles":{"result":"Error"}}}}])", "invalid type"},
      {R"([{"ActionResult":{"id":"x","result":{"GetFiles":{"result":{"Success":{"files":[{}]}}}}}}])",
       "missing field `file_name`"},
      {R"([{"ActionResult":{"id":"x","result":{"RequestFileEdits":{"result":{"Success":1}}}}}])", ""},
      {R"([] x)", ""},
      {R"({"Query":{"text":"a"}})", ""},
  };
  for (const auto& [text, error] : cases) {
    const auto read = read_inputs(text);
    ASSERT_FALSE(read) << text;
    // The expected text need only occur somewhere in the message, so the reader may add details
    // around it.
    EXPECT_NE(read.error().message.find(error), std::string::npos) << text << ": " << read.error().message;
  }
}

}  // namespace
}  // namespace kivo::ai::persisted
