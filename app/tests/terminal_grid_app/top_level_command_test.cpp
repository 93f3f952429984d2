// The command a block ran, as its session's aliases name it.
#include <gtest/gtest.h>

#include "terminal/model/session/sessions.h"
#include "terminal_grid/block_fixture.h"

namespace kivo::terminal::model::block::testing {
namespace {

TEST(BlockTopLevelCommand, FirstWordThroughOneLevelOfAliases) {
  auto [tx, rx] = sync::unbounded<writeable_pty::PtyControllerRequest>();
  session::Sessions sessions(tx, session::SessionsDeps{[](session::SessionsEvent) {},
                                                       [] { return session::ExecutorSettings{true, false, {}}; },
                                                       [](const auto&, const auto&) {}});
  session::SessionInfo info;
  info.session_id = session::SessionId{3};
  info.aliases = {{"ll", "ls -la"}, {"g", "ll"}, {"env", "FOO=1"}};
  sessions.on_bootstrapped(info, std::nullopt, {}, std::nullopt);
  const auto session = sessions.get(session::SessionId{3});
  ASSERT_TRUE(session);
  EXPECT_EQ(session->alias_value("g"), "ll");  // the stored value, not expanded again
  EXPECT_EQ(session->alias_value("l"), std::nullopt);
  EXPECT_EQ(session->alias_value("LL"), std::nullopt);

  const struct {
    const char* command;
    std::optional<std::string> expected;
  } cases[] = {
      {"ll /tmp", "ls"},          // an alias with arguments gives its expansion's first word
      {"git status", "git"},      // no alias
      {"g", "ll"},                // one level only
      {"X=1 make -j", "make"},    // assignments are not command words
      {"   ", std::nullopt},      // no first word
      {"env", "env"},             // an expansion without a command word keeps the word
  };
  BlockHarness h;
  for (const auto& c : cases) {
    Block block = h.make();
    block.session_id = 3;
    run_command(block, c.command, "");
    EXPECT_EQ(session::top_level_command(block, sessions), c.expected) << c.command;
  }
  Block orphan = h.make();
  run_command(orphan, "ls", "");
  EXPECT_EQ(session::top_level_command(orphan, sessions), std::nullopt);
  orphan.session_id = 99;
  EXPECT_EQ(session::top_level_command(orphan, sessions), std::nullopt);
}

}  // namespace
}  // namespace kivo::terminal::model::block::testing
