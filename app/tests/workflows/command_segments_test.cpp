#include "workflows/command_segments.h"

#include <gtest/gtest.h>

namespace kivo::workflows {
namespace {

using Segment = WorkflowCommandSegment;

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

  Segment::set_argument_value(command, "no-such", "x");
  Segment::set_argument_value(command, "branch ", "x");
  EXPECT_EQ(Segment::render(command), "git checkout main && echo main kept");

  Segment::set_argument_value(command, "branch", "");
  EXPECT_EQ(Segment::render(command), "git checkout  && echo  kept");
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
