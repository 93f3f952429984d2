/*
 * Exercises flag lookup, the startup set and platform matching against state that the whole
 * process shares. A flag's answer comes from its override if one is set, and otherwise from its
 * enabled state. Flags, overrides and the channel outlive a single test, so each test sets what it
 * depends on or relies on no earlier test having touched it. The platform expectations hold for a
 * Linux build.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "channel/state.h"
#include "features/feature_flag.h"

namespace kivo_core::features {
namespace {

using channel::Channel;
using channel::ChannelState;

// Starts from the built-in config and replaces just the channel and its extra flags. A later call
// takes the place of an earlier one, which lets one test compare two channels.
void init_channel(Channel which, FeatureSet additional = {}) {
  auto config = channel::build_config();
  config.channel = which;
  config.additional_features = std::move(additional);
  ChannelState::init(config);
}

TEST(FeatureFlag, OverridesWinOverState) {
  EXPECT_FALSE(is_enabled(FeatureFlag::ThinStrokes));
  set_enabled(FeatureFlag::ThinStrokes, true);
  // The enabled state and the override disagree on purpose here and in the forced_on step, so a
  // lookup that read the state first would fail.
  set_override(FeatureFlag::ThinStrokes, Override::forced_off);
  EXPECT_FALSE(is_enabled(FeatureFlag::ThinStrokes));
  set_enabled(FeatureFlag::ThinStrokes, false);
  set_override(FeatureFlag::ThinStrokes, Override::forced_on);
  EXPECT_TRUE(is_enabled(FeatureFlag::ThinStrokes));
  set_override(FeatureFlag::ThinStrokes, Override::none);
  EXPECT_FALSE(is_enabled(FeatureFlag::ThinStrokes));
}

TEST(FeatureFlag, StartupSetCombinesChannelAndCompiledList) {
  init_channel(Channel::Stable);
  auto stable = enable_startup_flags();
  EXPECT_EQ(stable.size(), 54u);
  EXPECT_TRUE(stable.contains(FeatureFlag::Autoupdate));
  EXPECT_TRUE(stable.contains(FeatureFlag::Changelog));

  init_channel(Channel::Integration, {FeatureFlag::Changelog, FeatureFlag::AgentMode, FeatureFlag::DebugMode});
  auto integration = enable_startup_flags();
  EXPECT_FALSE(integration.contains(FeatureFlag::Autoupdate));
  EXPECT_TRUE(integration.contains(FeatureFlag::Changelog));      // named by the channel
  EXPECT_TRUE(integration.contains(FeatureFlag::CrashReporting));  // from the compiled list
  EXPECT_TRUE(integration.contains(FeatureFlag::DebugMode));
  EXPECT_EQ(integration.size(), 54u);  // AgentMode is in both lists, so counted once

  // Autoupdate was in the stable set computed earlier, yet it stays off: computing a set turns
  // nothing on by itself.
  turn_on(integration);
  EXPECT_TRUE(is_enabled(FeatureFlag::DebugMode));
  EXPECT_FALSE(is_enabled(FeatureFlag::Autoupdate));
}

TEST(FeatureFlag, SshTmuxWrapperOverrideFromPreference) {
  struct Case {
    const char* stored;
    Override expected;
  } cases[] = {{"true", Override::forced_on}, {"false", Override::forced_off}, {"TRUE", Override::none},
               {"1", Override::none},         {nullptr, Override::none}};
  for (const auto& c : cases) {
    const char* name = c.stored ? c.stored : "(none)";
    // Overrides persist between cases. Without this reset, "TRUE", which should give no override,
    // would still see the forced_off left by "false".
    set_override(FeatureFlag::SSHTmuxWrapper, Override::none);
    apply_ssh_tmux_wrapper_override(c.stored);
    set_enabled(FeatureFlag::SSHTmuxWrapper, false);
    // Checking with the state off and then on tells the three outcomes apart: forced_on reads true
    // both times, forced_off false both times, and none follows the state.
    EXPECT_EQ(is_enabled(FeatureFlag::SSHTmuxWrapper), c.expected == Override::forced_on) << name;
    set_enabled(FeatureFlag::SSHTmuxWrapper, true);
    EXPECT_EQ(is_enabled(FeatureFlag::SSHTmuxWrapper), c.expected != Override::forced_off) << name;
  }
}

TEST(FeatureFlag, ConcurrentReadsAndWritesAreSafe) {
  // The vector's destructor joins the threads, so the test ends after all of them finish. It has
  // no expectations of its own.
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 20000; ++i) {
        // The offset t makes the threads start on neighboring flags, and the modulo keeps the
        // number below feature_flag_count. Thread 0 is the sole writer.
        auto flag = static_cast<FeatureFlag>((i + t) % feature_flag_count);
        if (t == 0) set_enabled(flag, i % 2 == 0);
        (void)is_enabled(flag);
      }
    });
  }
}

TEST(SupportedPlatforms, LeavesAndUnions) {
  static constexpr SupportedPlatforms all{0}, desktop{1}, windows_only{4}, other{2}, linux_only{3}, other2{5};
  EXPECT_TRUE(all.includes_current());
  EXPECT_TRUE(desktop.includes_current());
  EXPECT_TRUE(linux_only.includes_current());
  EXPECT_FALSE(windows_only.includes_current());
  // A union takes its two operands by address, so the leaves must outlive it.
  SupportedPlatforms both_fail{SupportedPlatforms::union_kind, &other, &other2};
  // The first operand fails and the second matches, so a union that stopped at its first operand
  // would be caught.
  SupportedPlatforms right_matches{SupportedPlatforms::union_kind, &windows_only, &linux_only};
  EXPECT_FALSE(both_fail.includes_current());
  EXPECT_TRUE(right_matches.includes_current());
}

}  // namespace
}  // namespace kivo_core::features
