// Records of other subsystems that shared blocks and AI answers carry: a block's AI metadata,
// a command's interactivity, suggested file locations and the cached model choices.
#include <gtest/gtest.h>

#include "ai/block_ai_metadata.h"
#include "ai/command_records.h"
#include "ai/model_choice.h"
#include "terminal/shared_session/protocol/read_helpers.h"

namespace kivo::ai {
namespace {

using terminal::shared_session::protocol::read_text;

// Checks the JSON forms of small records by writing them, reading them back and feeding the
// readers variants and broken input. This helper runs a reader over a table of texts paired with
// an expected error: an empty error means the text must be read, and anything else must occur
// somewhere in the error message. The tests use it for the pass or fail cases and compare values
// directly where the content matters.
template <class Read>
void check_reads(Read read, std::initializer_list<std::pair<std::string_view, std::string_view>> cases) {
  for (const auto& [text, error] : cases) {
    SCOPED_TRACE(std::string(text));
    auto value = read(text);
    if (error.empty()) {
      EXPECT_TRUE(value.has_value()) << value.error().message;
    } else {
      // The message may only be looked at once there is an error, so this stops the helper, and
      // the rest of its table, when a bad text is accepted.
      ASSERT_FALSE(value.has_value());
      EXPECT_NE(value.error().message.find(error), std::string::npos) << value.error().message;
    }
  }
}

TEST(BlockAIMetadata, WrittenCompactAndReadInEveryForm) {
  BlocklistAIMetadata metadata{"act-1", {}, conversation_phase::Interactive{true}};
  // Setting the first and last bytes shows the byte order and the zero padding: 0xAB must come out
  // as the leading "ab" and 0x01 as the trailing "01".
  metadata.conversation_id[0] = 0xAB;
  metadata.conversation_id[15] = 0x01;
  const std::string text = write_block_ai_metadata(metadata);
  EXPECT_EQ(text, R"({"action_id":"act-1","conversation_id":"ab000000-0000-0000-0000-000000000001",)"
                  R"("conversation_phase":{"interactive":{"must_not_suggest_create_plan":true}}})");
  auto back = read_block_ai_metadata(text);
  // There are two layers: the outer one says the text was readable, the inner one whether it held
  // metadata at all. The text null passes the first and is empty in the second.
  ASSERT_TRUE(back && *back);
  EXPECT_EQ(**back, metadata);
  // One text covers several liberties: fields in another order, an upper-case UUID without dashes,
  // a unit phase written as an object with null, and an unknown field that is skipped.
  auto upper = read_block_ai_metadata(
      R"({"conversation_phase":{"planning":null},"action_id":"a","conversation_id":"AB000000000000000000000000000001","x":[1]})");
  ASSERT_TRUE(upper && *upper);
  EXPECT_EQ((*upper)->conversation_id, metadata.conversation_id);
  EXPECT_EQ((*upper)->conversation_phase, AIConversationPhase(conversation_phase::Planning{}));
  auto none = read_block_ai_metadata(" null ");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  // The key with its quotes and colon is 18 characters long, so substr(18) leaves just the quoted
  // UUID for the array form, where fields go by position.
  const std::string id = R"("conversation_id":"ab000000-0000-0000-0000-000000000001")";
  check_reads(read_block_ai_metadata,
              {{"", "EOF"},
               {R"(["a",)" + std::string(id.substr(18)) + R"(,"autonomous_execution"])", ""},
               {R"({"action_id":"a",)" + id + R"(,"conversation_phase":{"interactive":{}}})", "missing field `must_not_suggest_create_plan`"},
               {R"({"action_id":"a",)" + id + R"(,"conversation_phase":"interactive"})", "expected struct variant"},
               {R"({"action_id":"a","conversation_id":"nope","conversation_phase":"planning"})", "UUID parsing failed"},
               {R"({"action_id":"a",)" + id + R"(,"conversation_phase":"planning"} 1)", "trailing characters"}});
}

TEST(CommandRecords, InteractivityAndFileLocations) {
  check_reads([](std::string_view t) { return read_text(t, read_command_info); },
              {{R"({"is_interactive":true,"extra":{}})", ""}, {R"({})", "missing field `is_interactive`"},
               {R"({"is_interactive":"yes"})", "invalid type"}});
  const auto read = [](std::string_view t) { return read_text(t, read_generated_file_locations); };
  // A missing list and an empty list stay distinct, and the numbers keep their order and
  // duplicates, as 3, 1, 3 shows.
  EXPECT_EQ(read(R"({"file_name":"a.rs"})").value().line_numbers, std::nullopt);
  EXPECT_EQ(read(R"({"file_name":"a.rs","line_numbers":[]})").value().line_numbers, std::vector<std::uint64_t>{});
  EXPECT_EQ(read(R"(["a.rs",[3,1,3]])").value().line_numbers, (std::vector<std::uint64_t>{3, 1, 3}));
  // A negative integer is the right kind but out of range, so it is an invalid value; 2.5 is the
  // wrong kind, so it is an invalid type.
  check_reads(read, {{R"({"file_name":"a","line_numbers":[-1]})", "invalid value"},
                     {R"({"file_name":"a","line_numbers":[2.5]})", "invalid type"},
                     {R"(["a"])", "struct GeneratedFileLocations with 2 elements"}});
}

TEST(ModelChoices, WrittenWithTheirDescriptionAndRead) {
  const LLMInfo info{"Model", "m-1", {0}, std::nullopt};
  std::string text;
  write_llm_info(text, info);
  EXPECT_EQ(text, R"({"display_name":"Model","id":"m-1","usage_metadata":{"request_multiplier":0},"description":null})");
  const auto read = [](std::string_view t) { return read_text(t, read_llm_info); };
  EXPECT_EQ(read(text).value(), info);
  // The description is left out here and still reads as none, equal to the record written with
  // null.
  EXPECT_EQ(read(R"({"display_name":"Model","id":"m-1","usage_metadata":{"request_multiplier":0,"x":1}})").value(), info);
  // The array form is stricter than the object form: three elements fail because the description
  // cannot be left out by position.
  check_reads(read, {{R"({"display_name":"M","id":"m","usage_metadata":{"request_multiplier":-1}})", "invalid value"},
                     {R"({"display_name":"M","id":"m","usage_metadata":{"request_multiplier":1.5}})", "invalid type"},
                     {R"({"display_name":"M","id":"m"})", "missing field `usage_metadata`"},
                     {R"(["M","m",[2]])", "struct LLMInfo with 4 elements"}});
}

}  // namespace
}  // namespace kivo::ai
