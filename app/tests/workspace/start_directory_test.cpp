/*
 * Checks which start folder initial_directory gives a new split pane, with one table row per
 * combination of mode, custom folder, WSL flag and advanced switch.
 */
#include <gtest/gtest.h>

#include "pane_group/start_directory.h"

namespace kivo::pane_group {
namespace {

using settings::WorkingDirectoryMode;

TEST(StartDirectory, TheRuleForTheSourcePicksHomePreviousOrACustomFolder) {
  struct Case {
    bool advanced;
    WorkingDirectoryMode mode;
    std::string custom;
    // With this set, the custom folder "/srv/x" yields no directory; without it the same folder is
    // returned.
    bool wsl;
    std::optional<std::string> expected;
  };
  // Home is expected as an empty optional, not as the "/home/me" passed in; that path shows up
  // where "~" is expanded.
  const std::optional<std::string> none;
  for (const Case& c : std::vector<Case>{
           {false, WorkingDirectoryMode::HomeDir, "", false, none},
           {false, WorkingDirectoryMode::PreviousDir, "", false, "/prev"},
           {false, WorkingDirectoryMode::CustomDir, "", false, none},
           {false, WorkingDirectoryMode::CustomDir, "/srv/x", true, none},
           {false, WorkingDirectoryMode::CustomDir, "~", false, "/home/me"},
           {false, WorkingDirectoryMode::CustomDir, "~/src", false, "/home/me/src"},
           // Only "~" and "~/": a backslash is part of a name, and "~user" is left alone.
           {false, WorkingDirectoryMode::CustomDir, "~\\src", false, "~\\src"},
           {false, WorkingDirectoryMode::CustomDir, "~other", false, "~other"},
           {false, WorkingDirectoryMode::CustomDir, "/srv/x", false, "/srv/x"},
           // The split-pane rule only counts in advanced mode.
           {true, WorkingDirectoryMode::CustomDir, "/srv/x", false, none},
       }) {
    settings::WorkingDirectoryConfig config;
    config.advanced_mode = c.advanced;
    config.global = {c.mode, c.custom};
    // Fixed at HomeDir so the result reveals which rule was used: with global "/srv/x", the
    // split-pane rule gives none and the global one "/srv/x".
    config.split_pane = {WorkingDirectoryMode::HomeDir, ""};
    EXPECT_EQ(initial_directory(config, WorkingDirectorySource::SplitPane, "/prev", c.wsl, "/home/me"), c.expected)
        << c.custom;
  }
}

}  // namespace
}  // namespace kivo::pane_group
