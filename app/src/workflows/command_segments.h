// A workflow's command held as literal texts and named arguments, so the values the user types
// for the arguments can be put in place for the preview and for the command that is run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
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

// The value an argument shows in the preview: the typed value, else its default, else its name.
std::string effective_argument_value(std::string_view value, std::string_view default_value, std::string_view name);

// The rendered command and the byte range each argument's value takes in it, in order.
struct CommandPreview {
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> argument_ranges;
};
CommandPreview render_preview(const std::vector<WorkflowCommandSegment>& command);

// A saved workflow's name: the title, or without one the first two words of the command.
std::string workflow_name(std::string_view title, std::string_view command);

}  // namespace kivo::workflows
