/*
 * Compares each field's text with its loaded baseline to decide whether a close may go ahead. A
 * refused close raises the prompt flag and locks the fields; `unlock` or a successful close lowers
 * both again. Argument records are built afresh from the rows on each call.
 */
#include "workflows/workflow_form.h"

namespace kivo::workflows {

WorkflowArgument WorkflowArgument::from_row(const ArgumentRow& row) {
  WorkflowArgument argument;
  argument.name = row.name;
  if (!row.description.empty()) argument.description = row.description.text;
  // An enumeration wins over typed text: a row holding both an id and "x" in its editor yields the
  // id and no default value.
  if (row.selector.enum_id) {
    argument.enum_id = row.selector.enum_id;
  } else if (!row.selector.editor.empty()) {
    argument.default_value = row.selector.editor.text;
  }
  return argument;
}

bool WorkflowForm::rows_changed() const {
  for (const ArgumentRow& row : rows) {
    const ArgumentSelector& selector = row.selector;
    if (!enum_states.empty() && selector.enum_id) {
      if (auto it = enum_states.find(*selector.enum_id); it != enum_states.end()) {
        // A known enumeration whose state is not 2 counts as a change even when its row is
        // untouched. An id missing from the map is judged by the row alone, below.
        if (selector.has_changes || it->second != 2) return true;
        if (row.default_value.is_modified() || row.description.is_modified()) return true;
        continue;
      }
    }
    if (selector.has_changes || row.default_value.is_modified() || row.description.is_modified()) return true;
  }
  return false;
}

bool WorkflowForm::has_unsaved_changes() const {
  // A new workflow with these three texts blank closes without a prompt, whatever its rows hold.
  if (!workflow_id && title.empty() && description.empty() && command.empty()) return false;
  return title.is_modified() || description.is_modified() || command.is_modified() || rows_changed();
}

bool WorkflowForm::close(bool force) {
  if (!force && has_unsaved_changes()) {
    prompt_shown_ = true;
    set_locked(true);
    return false;
  }
  unlock();
  // Back to a new, empty workflow, ready to be shown again.
  title = {};
  // A fresh field clears the baseline along with the text, so nothing reads as modified
  // afterwards. `enum_states` is kept.
  description = {};
  command = {};
  rows.clear();
  workflow_id.reset();
  return true;
}

void WorkflowForm::unlock() {
  prompt_shown_ = false;
  set_locked(false);
}

void WorkflowForm::set_locked(bool locked) {
  title.locked = description.locked = command.locked = locked;
  for (ArgumentRow& row : rows) {
    row.description.locked = row.default_value.locked = locked;
    row.selector.editor.locked = locked;
    row.selector.read_only = locked;
  }
}

std::optional<FieldId> WorkflowForm::navigate(FieldId from, Navigation direction) const {
  using Kind = FieldId::Kind;
  if (from.kind == Kind::Title) {
    if (direction == Navigation::Next) return FieldId{Kind::Description};
    if (direction == Navigation::Previous) {
      // Previous wraps from the title to the form's end: with three rows, to the default of row 2.
      // The empty check also keeps `size() - 1` from wrapping round.
      if (rows.empty()) return FieldId{Kind::Command};
      return FieldId{Kind::RowDefault, rows.size() - 1};
    }
  } else if (from.kind == Kind::Description) {
    if (direction == Navigation::Next) return FieldId{Kind::Command};
    if (direction == Navigation::Previous) return FieldId{Kind::Title};
  }
  return std::nullopt;
}

std::vector<WorkflowArgument> WorkflowForm::arguments() const {
  std::vector<WorkflowArgument> out;
  out.reserve(rows.size());
  for (const ArgumentRow& row : rows) out.push_back(WorkflowArgument::from_row(row));
  return out;
}

}  // namespace kivo::workflows
