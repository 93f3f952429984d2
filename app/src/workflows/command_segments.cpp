#include "workflows/command_segments.h"

namespace kivo::workflows {

void WorkflowCommandSegment::set_argument_value(std::vector<WorkflowCommandSegment>& command, const std::string& name,
                                                const std::string& value) {
  for (WorkflowCommandSegment& part : command) {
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

}  // namespace kivo::workflows
