/*
 * Drives WorkflowForm by setting its fields directly and asking what it makes of them. Closing
 * depends on whether there are unsaved changes: a changed form refuses, shows its prompt and locks
 * its editors until it is unlocked or the changes are discarded. The other tests pin down what
 * counts as a change, how moving between fields wraps round, and how rows become argument records.
 */
#include "workflows/workflow_form.h"

#include <gtest/gtest.h>

namespace kivo::workflows {
namespace {

ArgumentRow row(std::string name) {
  ArgumentRow r;
  r.name = std::move(name);
  return r;
}

TEST(WorkflowForm, EmptyNewWorkflowsCloseAtOnceAndChangedOnesAskFirst) {
  WorkflowForm form;
  form.rows = {row("a"), row("b")};
  // Both rows carry a name, yet names alone in a new workflow are nothing to lose.
  EXPECT_FALSE(form.has_unsaved_changes());
  EXPECT_TRUE(form.close(false));

  form.rows = {row("a"), row("b")};
  form.description.text = "lists things";
  EXPECT_FALSE(form.close(false));
  EXPECT_TRUE(form.prompt_shown());
  EXPECT_TRUE(form.title.locked && form.description.locked && form.command.locked);
  for (const ArgumentRow& r : form.rows) {
    EXPECT_TRUE(r.description.locked && r.default_value.locked && r.selector.editor.locked && r.selector.read_only);
  }
  form.unlock();
  EXPECT_FALSE(form.prompt_shown());
  EXPECT_FALSE(form.rows[1].selector.read_only);

  // Discard: everything empty and editable, the rows gone.
  EXPECT_FALSE(form.close(false));
  // The form is still locked and prompting from the refused close, so discarding has to lift the
  // locks itself.
  EXPECT_TRUE(form.close(true));
  EXPECT_TRUE(form.title.empty() && form.description.empty() && form.command.empty() && form.rows.empty());
  EXPECT_FALSE(form.description.locked);
  EXPECT_FALSE(form.prompt_shown());
}

TEST(WorkflowForm, ChangesAreTextsThatDifferFromTheLoadedOnes) {
  WorkflowForm form;
  form.workflow_id = "wf-1";
  form.title = {"deploy", "deploy"};
  form.command = {"make {{target}}", "make {{target}}"};
  form.rows = {row("target")};
  EXPECT_FALSE(form.has_unsaved_changes());
  form.title.text = "deploy it";
  EXPECT_TRUE(form.has_unsaved_changes());
  // Typing the loaded text back undoes the change: the texts are compared, and no flag remembers
  // that an edit took place.
  form.title.text = "deploy";
  EXPECT_FALSE(form.has_unsaved_changes());

  form.rows[0].default_value.text = "prod";
  EXPECT_TRUE(form.has_unsaved_changes());
  form.rows[0].default_value.text = "";

  // With known enumerations, a row on one counts as changed unless its state is 2.
  form.enum_states = {{"env", 2}, {"region", 1}};
  form.rows[0].selector.enum_id = "env";
  EXPECT_FALSE(form.has_unsaved_changes());
  form.rows[0].selector.enum_id = "region";
  EXPECT_TRUE(form.has_unsaved_changes());
  // An id that is missing from enum_states is no change, so a failed lookup must not be treated
  // like a state other than 2.
  form.rows[0].selector.enum_id = "unknown";
  EXPECT_FALSE(form.has_unsaved_changes());
  // The selector's own flag is enough, even while its enumeration is unknown.
  form.rows[0].selector.has_changes = true;
  EXPECT_TRUE(form.has_unsaved_changes());
}

TEST(WorkflowForm, NavigationAndArgumentRecords) {
  using Kind = FieldId::Kind;
  WorkflowForm form;
  EXPECT_EQ(form.navigate({Kind::Title}, Navigation::Previous), (FieldId{Kind::Command}));
  form.rows = {row("a"), row("b"), row("c")};
  // Going back from the title wraps to the end of the form: the command when there are no rows,
  // otherwise the default of the last row, here index 2 of three.
  EXPECT_EQ(form.navigate({Kind::Title}, Navigation::Previous), (FieldId{Kind::RowDefault, 2}));
  EXPECT_EQ(form.navigate({Kind::Title}, Navigation::Next), (FieldId{Kind::Description}));
  EXPECT_EQ(form.navigate({Kind::Description}, Navigation::Next), (FieldId{Kind::Command}));
  EXPECT_EQ(form.navigate({Kind::Description}, Navigation::Previous), (FieldId{Kind::Title}));
  EXPECT_EQ(form.navigate({Kind::Description}, Navigation::Down), std::nullopt);

  form.rows[0].description.text = "which one";
  form.rows[0].selector.editor.text = "main";
  form.rows[1].selector.enum_id = "env";
  // A chosen enumeration wins over typed text, so this must not come out as a default value.
  form.rows[1].selector.editor.text = "ignored";
  const std::vector<WorkflowArgument> arguments = form.arguments();
  ASSERT_EQ(arguments.size(), 3u);
  EXPECT_EQ(arguments[0].description, "which one");
  EXPECT_EQ(arguments[0].default_value, "main");
  EXPECT_EQ(arguments[1].enum_id, "env");
  EXPECT_EQ(arguments[1].default_value, std::nullopt);
  // Empty texts become absent values, not empty strings.
  EXPECT_EQ(arguments[2].description, std::nullopt);
  EXPECT_EQ(arguments[2].default_value, std::nullopt);
}

}  // namespace
}  // namespace kivo::workflows
