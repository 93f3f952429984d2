/*
 * Checks the start-up argument parser and the interval timer's report. The argument tests pass
 * command lines through a small helper and compare the resulting fields, with rejected text
 * expected back unchanged in unknown_args. The timer test supplies its own instants, so the
 * expected durations don't depend on the clock.
 */
#include <gtest/gtest.h>

#include "lib/args.h"
#include "lib/interval_timer.h"

namespace kivo {
namespace {

// Puts a program name in front, as in a real argv; the tests expect unknown_args without it, so
// cases list just the arguments under test.
Args parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "kivo");
  return Args::parse(arguments);
}

TEST(Args, EachArgumentLandsInExactlyOneField) {
  auto args = parse({"--crash-recovery-mechanism=force-vulkan", "--parent-handle=-42", "--parent-pid=+7", "--finish-update",
                     "kivo://action/new_tab?path=%2Ftmp", "--print-telemetry-events", "relative/path", "https://x.dev/a"});
  EXPECT_EQ(args.crash_recovery_mechanism, RecoveryMechanism::ForceVulkan);
  EXPECT_EQ(args.parent_handle, -42);
  EXPECT_EQ(args.parent_pid, 7u);
  EXPECT_TRUE(args.finish_update);
  EXPECT_TRUE(args.print_telemetry_events);
  EXPECT_FALSE(args.dump_debug_info);
  ASSERT_EQ(args.urls.size(), 2u);
  EXPECT_EQ(args.urls[0].scheme, "kivo");
  EXPECT_EQ(args.urls[1].host, "x.dev");
  EXPECT_EQ(args.unknown_args, std::vector<std::string>{"relative/path"});
}

TEST(Args, InvalidValuesFallThroughToUnknown) {
  // Two of the numbers sit one past a limit: 9223372036854775808 is the signed 64-bit maximum plus
  // one, 4294967296 the unsigned 32-bit maximum plus one.
  const char* unknown[] = {
      "--crash-recovery-mechanism=FORCE-VULKAN", "--crash-recovery-mechanism=", "--parent-handle=", "--parent-handle=+",
      "--parent-handle=9223372036854775808", "--parent-pid=-7", "--parent-pid=4294967296", "--dump-debug-info=1",
      "--finish-update=yes", "--parent-pid= 7",
  };
  for (const char* argument : unknown) {
    auto args = parse({argument});
    EXPECT_EQ(args.unknown_args, std::vector<std::string>{argument}) << argument;
    EXPECT_FALSE(args.crash_recovery_mechanism || args.parent_handle || args.parent_pid || args.finish_update ||
                 args.dump_debug_info)
        << argument;
  }
  // An invalid later value never clears an earlier valid one.
  auto args = parse({"--parent-pid=9", "--parent-pid=x", "--parent-handle=-9223372036854775808"});
  EXPECT_EQ(args.parent_pid, 9u);
  EXPECT_EQ(args.parent_handle, std::numeric_limits<std::int64_t>::min());
}

TEST(IntervalTimer, ReportTruncatesEachIntervalBeforeAdding) {
  using std::chrono::microseconds;
  interval_timer::IntervalTimer timer(interval_timer::Instant{});
  EXPECT_TRUE(timer.report().empty());
  timer.mark_at("A", interval_timer::Instant{} + microseconds(900));
  timer.mark_at("A", interval_timer::Instant{} + microseconds(1800));
  timer.mark_at("B", interval_timer::Instant{} + microseconds(5000));
  timer.mark_at("C", interval_timer::Instant{} + microseconds(4000));  // earlier than the mark before
  auto report = timer.report();
  // The gaps are 900, 900, 3200 and -1000 microseconds, which become 0, 0, 3 and 0 ms; the running
  // total adds those whole values. Adding before truncating would give 1 ms at the second A (1800
  // microseconds).
  std::vector<interval_timer::ReportEntry> expected = {{"A", 0, 0}, {"A", 0, 0}, {"B", 3, 3}, {"C", 0, 3}};
  EXPECT_EQ(report, expected);
  EXPECT_EQ(interval_timer::report_json({{"X", 1, 2}}).dump(),
            R"([{"name":"X","marginal_duration_ms":1,"cumulative_duration_ms":2}])");
}

}  // namespace
}  // namespace kivo
