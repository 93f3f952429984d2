/*
 * Checks how a workflow command, held as a list of text and argument segments, becomes a string.
 * Values are written into the segments in place by argument name, then the list is rendered
 * plainly or as a preview that also reports where the arguments landed. The last test covers the
 * fallback from title to command words.
 */
#include "workflows/command_segments.h"

#include <gtest/gtest.h>

namespace kivo::workflows {
namespace {

using Segment = WorkflowCommandSegment;

// Repeats "branch" and adds "Branch" with a preset value, so one list shows both repeated filling
// and case-sensitive matching.
std::vector<Segment> git_checkout() {
  return {Segment{Segment::Text{"git checkout "}}, Segment{Segment::Argument{"branch", ""}},
          Segment{Segment::Text{" && echo "}}, Segment{Segment::Argument{"branch", ""}},
          Segment{Segment::Text{" "}}, Segment{Segment::Argument{"Branch", "kept"}}};
}

TEST(WorkflowCommandSegments, ValuesReachEveryOccurrenceOfTheirArgumentOnly) {
  std::vector<Segment> command = git_checkout();
  EXPECT_EQ(Segment::render(command), "git checkout  && echo  kept");

  Segment::set_argument_value(command, "branch", "main");
  EXPECT_EQ(Segment::render(command), "git checkout main && echo main kept");

  // Neither an unknown name nor one with a trailing space may match, so the text stays as it was.
  Segment::set_argument_value(command, "no-such", "x");
  Segment::set_argument_value(command, "branch ", "x");
  EXPECT_EQ(Segment::render(command), "git checkout main && echo main kept");

  Segment::set_argument_value(command, "branch", "");
  EXPECT_EQ(Segment::render(command), "git checkout  && echo  kept");
  // Clearing a value empties the argument but keeps its segment, so it can be filled again.
  ASSERT_EQ(command.size(), 6u);
  EXPECT_EQ(std::get<Segment::Argument>(command[5].segment).name, "Branch");
}

TEST(WorkflowCommandSegments, AnEmptyCommandRendersEmpty) {
  std::vector<Segment> command;
  Segment::set_argument_value(command, "a", "b");
  EXPECT_EQ(Segment::render(command), "");
}

}  // namespace
}  // namespace kivo::workflows

namespace kivo::workflows {
namespace {

TEST(WorkflowCommandPreview, EmptyValuesShowTheDefaultThenTheNameAndAreHighlighted) {
  EXPECT_EQ(effective_argument_value("x", "d", "n"), "x");
  EXPECT_EQ(effective_argument_value("", "d", "n"), "d");
  EXPECT_EQ(effective_argument_value("", "", "n"), "n");

  using Segment = WorkflowCommandSegment;
  std::vector<Segment> command = {Segment{Segment::Text{"ssh "}}, Segment{Segment::Argument{"host", ""}},
                                  Segment{Segment::Text{" -p "}}, Segment{Segment::Argument{"port", ""}}};
  // Fallbacks are resolved before rendering: host has no default and shows its name, port shows
  // 22.
  Segment::set_argument_value(command, "host", effective_argument_value("", "", "host"));
  Segment::set_argument_value(command, "port", effective_argument_value("", "22", "port"));
  const CommandPreview preview = render_preview(command);
  EXPECT_EQ(preview.text, "ssh host -p 22");
  // Ranges are start and exclusive end offsets: "ssh " takes 0 to 4, so host is {4, 8}.
  EXPECT_EQ(preview.argument_ranges, (std::vector<std::pair<std::size_t, std::size_t>>{{4, 8}, {12, 14}}));
}

TEST(WorkflowName, TheTitleOrTheCommandsFirstTwoWords) {
  EXPECT_EQ(workflow_name("Deploy", "make deploy now"), "Deploy");
  EXPECT_EQ(workflow_name("", "make deploy now"), "make deploy");
  // Any run of whitespace separates words, and the result joins them with one space.
  EXPECT_EQ(workflow_name("", "  git\t\tstatus\n--short"), "git status");
  EXPECT_EQ(workflow_name("", "ls"), "ls");
  EXPECT_EQ(workflow_name("", ""), "");
  EXPECT_EQ(workflow_name("", " \r\n "), "");
}

}  // namespace
}  // namespace kivo::workflows
