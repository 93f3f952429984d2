/*
 * Turns the set of format issues found in a response into warning events, in the set's order. Both
 * public overloads pass their set to one template, which names each issue by its JSON text and
 * copies the response's context into every event.
 */
#include "ai/agent_output/format_issues.h"

namespace kivo::ai::agent_output {
namespace {

template <class Issue>
std::vector<ResponseWarningEvent> events_of(const std::set<Issue>& issues, const ResponseContext& context) {
  std::vector<ResponseWarningEvent> events;
  // Both optionals are dereferenced in the loop, so this check must stay ahead of it;
  // server_output_id may be missing.
  if (!context.output_format_version || !context.conversation_id) return events;
  for (Issue issue : issues) {
    auto text = kivo_core::settings::json::encode(issue);
    if (!text) continue;  // the names are plain ASCII; never taken
    events.push_back(ResponseWarningEvent{std::move(*text), context.exchange_id, context.server_output_id,
                                          *context.conversation_id, *context.output_format_version});
  }
  return events;
}

}  // namespace

std::vector<ResponseWarningEvent> response_warning_events(const std::set<ThoughtActionFormatIssue>& issues,
                                                          const ResponseContext& context) {
  return events_of(issues, context);
}

std::vector<ResponseWarningEvent> response_warning_events(const std::set<TextToolFormatIssue>& issues,
                                                          const ResponseContext& context) {
  return events_of(issues, context);
}

}  // namespace kivo::ai::agent_output
