/*
 * Checks how a filter text maps logger names to levels, how a new filter reaches loggers that
 * already exist, and that fatal ends the process with its message.
 */
#include <gtest/gtest.h>

#include "fatal.h"
#include "log.h"

namespace kivo::log {
namespace {

TEST(LogFilter, LevelsFollowTheLongestModulePrefix) {
  // The entry without a name is the level for targets that no prefix matches. Two prefixes match
  // kivo::terminal::model::ansi, and the longer one gives it error instead of trace.
  auto filter = Filter::parse("warn,kivo::terminal=trace,kivo::terminal::model=error").value();
  struct Case {
    const char* target;
    spdlog::level::level_enum level;
  } cases[] = {
      {"kivo", spdlog::level::warn},
      {"kivo::terminal", spdlog::level::trace},
      {"kivo::terminal::view", spdlog::level::trace},
      {"kivo::terminal::model::ansi", spdlog::level::err},
      {"kivo::terminalx", spdlog::level::warn},  // a prefix must end on a module boundary
  };
  for (const auto& c : cases) EXPECT_EQ(filter.level_for(c.target), c.level) << c.target;
}

TEST(LogFilter, BadTextDoesNotParse) {
  for (const char* text : {"loud", "kivo=", "=info", "kivo=verbose"}) {
    EXPECT_FALSE(Filter::parse(text).has_value()) << text;
  }
  // The second argument is the level for unmatched targets when the text itself names none.
  auto unnamed_off = Filter::parse("app=info", spdlog::level::off).value();
  EXPECT_EQ(unnamed_off.level_for("other"), spdlog::level::off);
  EXPECT_EQ(unnamed_off.level_for("app"), spdlog::level::info);
}

TEST(LogFilter, SetFilterRelevelsExistingLoggers) {
  auto logger = get("tests::relevel");
  set_filter(Filter::parse("tests::relevel=debug").value());
  EXPECT_EQ(logger->level(), spdlog::level::debug);
  // The filter is shared by the whole process, so the default one goes back in before the test
  // ends.
  set_filter(Filter{});
  EXPECT_EQ(logger->level(), spdlog::level::info);
}

TEST(FatalDeathTest, StopsWithTheMessage) {
  EXPECT_DEATH(kivo::fatal("Circular model update"), "Circular model update");
}

}  // namespace
}  // namespace kivo::log
