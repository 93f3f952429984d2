// What the parsers of the agent's output report about the structure of a response, in the names
// these reports are written with, and the telemetry events made of them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "settings/json_codec.h"

namespace kivo::ai::agent_output {

// Issues of the output made of thoughts, actions and citations.
enum class ThoughtActionFormatIssue : std::uint8_t {
  MultipleConsecutiveThoughts,
  MultipleActions,
  MultipleCitations,
  UnexpectedThought,
  MissingActionTags,
};
constexpr std::array<std::string_view, 5> variant_names(ThoughtActionFormatIssue) {
  return {"multiple_consecutive_thoughts", "multiple_actions", "multiple_citations", "unexpected_thought",
          "missing_action_tags"};
}

// Issues of the output made of texts, tools and tasks.
enum class TextToolFormatIssue : std::uint8_t {
  MultipleConsecutiveTexts,
  MultipleTools,
  MultipleTasks,
  UnexpectedText,
  UnexpectedTask,
  UnexpectedTool,
  MissingToolTags,
};
constexpr std::array<std::string_view, 7> variant_names(TextToolFormatIssue) {
  return {"multiple_consecutive_texts", "multiple_tools", "multiple_tasks", "unexpected_text",
          "unexpected_task", "unexpected_tool", "missing_tool_tags"};
}

// The block-summary stream's record that carries output; other members of it are skipped.
struct GenerateAISummaryOutputChunk {
  std::vector<std::string> output_deltas;
  std::string summary_id;
  static constexpr auto json_members =
      std::tuple{kivo_core::settings::json::member("output_deltas", &GenerateAISummaryOutputChunk::output_deltas),
                 kivo_core::settings::json::member("summary_id", &GenerateAISummaryOutputChunk::summary_id)};
  friend bool operator==(const GenerateAISummaryOutputChunk&, const GenerateAISummaryOutputChunk&) = default;
};

// The exchange a response belongs to, as its warnings are reported.
struct ResponseContext {
  std::array<std::uint8_t, 16> exchange_id{};
  std::optional<std::string> server_output_id;
  std::optional<std::string> conversation_id;
  std::optional<std::string> output_format_version;
};

inline constexpr std::string_view response_warning_event_name = "AgentMode.ResponseWarning";

// One "AgentMode.ResponseWarning" event.
struct ResponseWarningEvent {
  std::string warning;  // the issue's JSON text, quotes included
  std::array<std::uint8_t, 16> exchange_id{};
  std::optional<std::string> server_output_id;
  std::string conversation_id;
  std::string output_format_version;
  friend bool operator==(const ResponseWarningEvent&, const ResponseWarningEvent&) = default;
};

// One event per distinct issue; none when the response lacks its format version or conversation,
// since such an event could not be told apart from the others.
std::vector<ResponseWarningEvent> response_warning_events(const std::set<ThoughtActionFormatIssue>& issues,
                                                          const ResponseContext& context);
std::vector<ResponseWarningEvent> response_warning_events(const std::set<TextToolFormatIssue>& issues,
                                                          const ResponseContext& context);

}  // namespace kivo::ai::agent_output
