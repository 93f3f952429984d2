/*
 * Picks the single command shown after the typed text. Recent history goes first: entries that
 * extend the text are counted, ranked by count, and the top few checked against the session. Only
 * when none passes is the last word completed instead.
 */
#include "terminal/input/autosuggestion.h"

#include <algorithm>
#include <map>

#include "terminal/input/describe.h"
#include "terminal/input/simple_parser.h"

namespace kivo::terminal::input {

namespace {

// Whether running `command` now could work: its first command names something of the session.
bool is_command_valid(const std::string& command, const CompletionSessionContext* context) {
  if (!context) return true;
  const auto commands = simple_parser::parse(command, context->is_powershell);
  if (commands.empty()) return false;
  // A line that parses into several commands is judged by its first one alone.
  const auto parsed = simple_parser::to_parsed_command(commands.front(), true);
  if (parsed.words.empty()) return false;
  return context->knows_command(parsed.words.front().item);
}

}  // namespace

AutosuggestionOutput compute_autosuggestion(std::string typed, const std::vector<std::string>& history,
                                            const CompletionSessionContext* context) {
  const auto offered = [&](const std::string& command) {
    // The strict size test rules out the typed text itself: "git" is never offered for "git".
    return command.size() > typed.size() && command.starts_with(typed);
  };
  std::map<std::string, std::size_t> counts;
  // With 40 entries and 25 rows, counting starts at index 15. Comparing before subtracting keeps a
  // shorter history from wrapping the unsigned result.
  const std::size_t first = history.size() > autosuggestion_history_rows ? history.size() - autosuggestion_history_rows : 0;
  for (std::size_t i = first; i < history.size(); ++i) {
    if (offered(history[i])) ++counts[history[i]];
  }
  std::vector<std::pair<std::string, std::size_t>> ranked(counts.begin(), counts.end());
  // Most often first; equal counts in ascending text order (the map's order, kept by the stable sort).
  std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  // The cut comes before the check, so when these all fail, lower-ranked matches are not tried.
  if (ranked.size() > autosuggestion_history_checks) ranked.resize(autosuggestion_history_checks);
  for (const auto& [command, _] : ranked) {
    if (is_command_valid(command, context)) return {std::move(typed), command};
  }
  if (context) {
    SuggestionRequest request;
    request.line = typed;
    request.cursor = typed.size();
    request.context = context;
    if (const auto result = suggestions_for_line(request); result && !result->suggestions.empty()) {
      // For "git che" with the replacement starting at 4, "git " is kept and the completed word
      // appended. A completion that rewrites the word instead of extending it fails `offered`.
      std::string suggestion = typed.substr(0, result->replacement.start) + result->suggestions.front().text;
      if (offered(suggestion)) return {std::move(typed), std::move(suggestion)};
    }
  }
  return {std::move(typed), std::nullopt};
}

}  // namespace kivo::terminal::input
