// A workflow's command held as literal texts and named arguments, so the values the user types
// for the arguments can be put in place for the preview and for the command that is run.
#pragma once

#include <string>
#include <variant>
#include <vector>

namespace kivo::workflows {

struct WorkflowCommandSegment {
  struct Text {
    std::string text;
  };
  struct Argument {
    std::string name;
    std::string value;  // the value currently substituted for it
  };
  std::variant<Text, Argument> segment;

  // Gives every argument of this name (compared byte for byte) the value; others keep theirs.
  static void set_argument_value(std::vector<WorkflowCommandSegment>& command, const std::string& name,
                                 const std::string& value);
  // The literal texts and argument values, in order, with nothing between them.
  static std::string render(const std::vector<WorkflowCommandSegment>& command);
};

}  // namespace kivo::workflows
