// The workflow editor modal's form without its views: whether it holds unsaved changes, what
// closing does, the lock behind the unsaved-changes prompt, where navigation out of a field goes,
// and the argument records built from its rows. The modal keeps one of these beside its editors
// and mirrors each editor's text into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kivo::workflows {

// One editor field: the text it was loaded with and what it holds now.
struct FormField {
  std::string baseline;
  std::string text;
  bool locked = false;
  bool is_modified() const { return text != baseline; }
  bool empty() const { return text.empty(); }
};

// The argument type chooser of a row: no type (a text argument) or one enumeration.
struct ArgumentSelector {
  std::optional<std::string> enum_id;
  bool has_changes = false;
  bool read_only = false;
  FormField editor;  // a text argument's default value
};

struct ArgumentRow {
  std::string name;
  FormField description;
  FormField default_value;
  ArgumentSelector selector;
};

struct WorkflowArgument {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> default_value;  // text arguments only
  std::optional<std::string> enum_id;        // set for an enumeration argument
  static WorkflowArgument from_row(const ArgumentRow& row);
};

// The fields in tab order: title, description, command, then each row's description and default.
struct FieldId {
  enum class Kind : std::uint8_t { Title, Description, Command, RowDescription, RowDefault };
  Kind kind;
  std::size_t row = 0;
  friend bool operator==(const FieldId&, const FieldId&) = default;
};

// Navigation out of an editor, as the editors number it.
enum class Navigation : std::uint8_t { Next = 0, Previous = 1, Up = 2, Down = 3 };

class WorkflowForm {
 public:
  FormField title;
  FormField description;
  FormField command;
  std::vector<ArgumentRow> rows;
  std::optional<std::string> workflow_id;  // absent for a new workflow
  // Enumerations the modal knows of, by id, with their state (2: unchanged).
  std::unordered_map<std::string, std::uint8_t> enum_states;

  bool has_unsaved_changes() const;
  bool prompt_shown() const { return prompt_shown_; }

  // Escape, the close action (not forced), or a save or discard (forced). True when the modal
  // closed (reset; emit the close event); false when the prompt is shown instead.
  bool close(bool force);
  // "Keep editing".
  void unlock();

  // Where focus goes when the user moves out of the title or description field; nothing for
  // other fields and for Up/Down, which the editor handles itself.
  std::optional<FieldId> navigate(FieldId from, Navigation direction) const;

  std::vector<WorkflowArgument> arguments() const;

 private:
  void set_locked(bool locked);
  bool rows_changed() const;
  bool prompt_shown_ = false;
};

}  // namespace kivo::workflows
