/*
 * Fills in a segmented workflow command and flattens it to text, and picks display names and
 * fallback values. Values set on the argument segments are what both the plain rendering and the
 * preview later concatenate, so they must be set beforehand. The preview also records where each
 * value landed.
 */
#include "workflows/command_segments.h"

#include <algorithm>

namespace kivo::workflows {

void WorkflowCommandSegment::set_argument_value(std::vector<WorkflowCommandSegment>& command, const std::string& name,
                                                const std::string& value) {
  for (WorkflowCommandSegment& part : command) {
    // The loop goes on after a match, so an argument used twice in the command gets the value in
    // both places.
    if (auto* argument = std::get_if<Argument>(&part.segment); argument && argument->name == name) {
      argument->value = value;
    }
  }
}

std::string WorkflowCommandSegment::render(const std::vector<WorkflowCommandSegment>& command) {
  std::string out;
  for (const WorkflowCommandSegment& part : command) {
    if (const auto* text = std::get_if<Text>(&part.segment)) {
      out += text->text;
    } else {
      out += std::get<Argument>(part.segment).value;
    }
  }
  return out;
}

std::string effective_argument_value(std::string_view value, std::string_view default_value, std::string_view name) {
  if (!value.empty()) return std::string(value);
  if (!default_value.empty()) return std::string(default_value);
  return std::string(name);
}

CommandPreview render_preview(const std::vector<WorkflowCommandSegment>& command) {
  CommandPreview preview;
  for (const WorkflowCommandSegment& part : command) {
    if (const auto* text = std::get_if<WorkflowCommandSegment::Text>(&part.segment)) {
      preview.text += text->text;
      continue;
    }
    const std::string& value = std::get<WorkflowCommandSegment::Argument>(part.segment).value;
    // The range is taken before the value is appended, so the current size is its start. After
    // "git checkout ", the value "main" gets 13 to 17, end excluded. An empty value still adds an
    // empty range, keeping ranges in step with the arguments.
    preview.argument_ranges.emplace_back(preview.text.size(), preview.text.size() + value.size());
    preview.text += value;
  }
  return preview;
}

std::string workflow_name(std::string_view title, std::string_view command) {
  if (!title.empty()) return std::string(title);
  constexpr std::string_view space = " \t\n\f\r";
  std::string name;
  int words = 0;
  // Runs of whitespace are skipped, so "  git   commit -m" gives "git commit"; a blank command
  // gives an empty name.
  for (std::size_t at = command.find_first_not_of(space); at != std::string_view::npos && words < 2;
       at = command.find_first_not_of(space, at)) {
    // The last word has no whitespace after it, so the search returns npos and the minimum turns
    // that into the command's length.
    const std::size_t end = std::min(command.find_first_of(space, at), command.size());
    if (words++ > 0) name += ' ';
    name += command.substr(at, end - at);
    at = end;
  }
  return name;
}

}  // namespace kivo::workflows
