/*
 * Checks the JSON form of the format-issue lists, the reading of a summary chunk, and the warning
 * events built from a set of issues and a response context. The tests share no state.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ai/agent_output/format_issues.h"

namespace kivo::ai::agent_output {
namespace {

namespace json = kivo_core::settings::json;

TEST(FormatIssues, ListsAreWrittenAsTheirNamesInListOrderAndReadBack) {
  const std::vector<ThoughtActionFormatIssue> first = {ThoughtActionFormatIssue::MissingActionTags,
                                                       ThoughtActionFormatIssue::MultipleConsecutiveThoughts};
  EXPECT_EQ(json::encode(first), "[\"missing_action_tags\",\"multiple_consecutive_thoughts\"]");
  // These names run in reverse alphabetical order, so an encoder that sorted them would fail here.
  const std::vector<TextToolFormatIssue> second = {TextToolFormatIssue::UnexpectedTool,
                                                   TextToolFormatIssue::MultipleConsecutiveTexts,
                                                   TextToolFormatIssue::MissingToolTags};
  auto text = json::encode(second);
  // Stops the test when encoding failed, because `*text` is dereferenced below.
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "[\"unexpected_tool\",\"multiple_consecutive_texts\",\"missing_tool_tags\"]");
  EXPECT_EQ(json::read<std::vector<TextToolFormatIssue>>(*text), second);
  EXPECT_FALSE(json::read<TextToolFormatIssue>("\"Unexpected_Tool\"")) << "names are case-sensitive";
}

TEST(FormatIssues, ASummaryChunkSkipsMembersItDoesNotKnow) {
  // "model" is the unknown member. "summary_id" comes before "output_deltas" here but after it in
  // the struct, so members must be matched by name, not position.
  auto chunk = json::read<GenerateAISummaryOutputChunk>(
      R"({"model":"m-1","summary_id":"s-7","output_deltas":["Build ","failed"]})");
  ASSERT_TRUE(chunk) << chunk.error();
  EXPECT_EQ(*chunk, (GenerateAISummaryOutputChunk{{"Build ", "failed"}, "s-7"}));
  EXPECT_FALSE(json::read<GenerateAISummaryOutputChunk>(R"({"output_deltas":[]})")) << "summary_id is required";
}

TEST(ResponseWarnings, OneEventPerDistinctIssueOnlyWithAFormatVersionAndConversation) {
  ResponseContext context;
  context.exchange_id[0] = 0xab;
  context.conversation_id = "conv-1";
  context.output_format_version = "v2";
  std::set<ThoughtActionFormatIssue> issues;
  // Three inserts leave two issues in the set, hence two events. A set iterates by enum value, not
  // by insertion order, which the indices below depend on.
  issues.insert(ThoughtActionFormatIssue::MultipleActions);
  issues.insert(ThoughtActionFormatIssue::MultipleActions);
  issues.insert(ThoughtActionFormatIssue::UnexpectedThought);

  auto events = response_warning_events(issues, context);
  ASSERT_EQ(events.size(), 2u);
  // The warning is the issue's JSON text, so the quotes are part of it.
  EXPECT_EQ(events[0].warning, "\"multiple_actions\"");
  EXPECT_EQ(events[1].warning, "\"unexpected_thought\"");
  EXPECT_EQ(events[0].exchange_id, context.exchange_id);
  EXPECT_EQ(events[0].server_output_id, std::nullopt);
  EXPECT_EQ(events[0].conversation_id, "conv-1");
  EXPECT_EQ(events[0].output_format_version, "v2");

  ResponseContext no_version = context;
  no_version.output_format_version.reset();
  EXPECT_TRUE(response_warning_events(issues, no_version).empty());
  ResponseContext no_conversation = context;
  no_conversation.conversation_id.reset();
  // The set holds one issue, so the empty result comes from the missing conversation; it also
  // covers the other issue type.
  EXPECT_TRUE(response_warning_events(std::set{TextToolFormatIssue::MultipleTools}, no_conversation).empty());
}

}  // namespace
}  // namespace kivo::ai::agent_output
