// What the agent is given of a finished block: its command, both ends of a long output with the
// secrets masked, and how it ended.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/model/block_context.h"
#include "view_session.h"

namespace kivo::terminal::view {
namespace {

using testing::ViewSession;
namespace found_or_not = model::block_context_result;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1) {
    lines.push_back(text.substr(start, at - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

TEST(BlockContext, KeepsBothEndsOfALongOutputWithItsSecretsMasked) {
  struct Case {
    int lines;
    bool truncated;
  };
  for (const Case c : {Case{3, false}, Case{10000, false}, Case{12000, true}}) {
    SCOPED_TRACE(c.lines);
    ViewSession f;
    f.at_prompt();
    {
      std::lock_guard guard(f.model->lock());
      f.list->set_max_grid_rows(20000);
    }
    f.running("list");
    // "working" is the first output line; a secret stands on the second.
    std::string output = "KEY=AKIAIOSFODNN7EXAMPLE\r\n";
    for (int i = 3; i <= c.lines; ++i) output += std::to_string(i) + "\r\n";
    f.feed(output);
    std::string id;
    {
      std::lock_guard guard(f.model->lock());
      id = f.active().id();
      f.list->command_finished({3, "next"});
    }
    std::lock_guard guard(f.model->lock());
    const auto context = model::block_context(*f.list, id);
    const auto* found = std::get_if<found_or_not::Found>(&context);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->block_id, id);
    EXPECT_EQ(found->command, "list");
    EXPECT_EQ(found->exit_code, 3);
    EXPECT_GT(found->started_at, 0);
    EXPECT_EQ(found->output.find("AKIA"), std::string::npos) << "secrets stay masked";
    const auto lines = lines_of(found->output);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "working");
    EXPECT_TRUE(lines[1].starts_with("KEY=")) << lines[1];
    EXPECT_EQ(lines.back(), std::to_string(c.lines));
    if (!c.truncated) {
      EXPECT_EQ(lines.size(), static_cast<std::size_t>(c.lines));
      continue;
    }
    ASSERT_EQ(lines.size(), 10001u);
    EXPECT_EQ(lines[4999], "5000");
    EXPECT_EQ(lines[5000], "...(truncated)...");
    EXPECT_EQ(lines[5001], std::to_string(c.lines - 4999));
  }
}

TEST(BlockContext, AnUnknownBlockIsNotFound) {
  ViewSession f;
  f.at_prompt();
  std::lock_guard guard(f.model->lock());
  EXPECT_TRUE(std::holds_alternative<found_or_not::NotFound>(model::block_context(*f.list, "never-assigned")));
}

}  // namespace
}  // namespace kivo::terminal::view
