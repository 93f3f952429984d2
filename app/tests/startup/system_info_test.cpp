#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/app.h"
#include "core/app_context_impl.h"
#include "platform/test_window.h"

#include "system/info/system_info.h"

namespace kivo::system::info {
namespace {

using namespace std::chrono_literals;
using Clock = SystemInfo::Clock;

TEST(SystemInfo, TheHourlyReportWaitsForFullSamplesSpacingAndRecentActivity) {
  SystemInfo info;
  const Clock::time_point start = Clock::time_point{} + 100'000h;
  Clock::time_point now = start;
  auto round = [&](Clock::time_point activity) {
    now += SystemInfo::sample_period;
    return info.record({50, 1'000}, now, activity);
  };
  // The first five minutes never report, however active the user is.
  for (std::size_t i = 1; i < SystemInfo::ring_capacity; ++i) EXPECT_FALSE(round(now).report_due) << i;
  // Sixty samples, but the user has done nothing yet (the epoch): postponed.
  EXPECT_FALSE(round(Clock::time_point{}).report_due);
  EXPECT_EQ(info.cpu_samples().size(), SystemInfo::ring_capacity);
  EXPECT_FLOAT_EQ(info.cpu_samples().back(), 0.5f);
  // Activity resumes: reported on the first round after it.
  EXPECT_TRUE(round(now).report_due);
  // Within the hour: not again, even while active.
  EXPECT_FALSE(round(now).report_due);
  now += SystemInfo::report_spacing;
  // An hour later, but the last input was six minutes ago.
  EXPECT_FALSE(round(now - 6min).report_due);
  EXPECT_TRUE(round(now - 4min).report_due);
  EXPECT_EQ(info.cpu_samples().size(), SystemInfo::ring_capacity);
}

TEST(SystemInfo, HighMemoryIsReportedOnceAboveTheThreshold) {
  SystemInfo info;
  auto now = Clock::now();
  EXPECT_FALSE(info.record({0, 9'999'999'999}, now, now).memory_high);
  EXPECT_TRUE(info.record({0, 10'000'000'000}, now, now).memory_high);
  EXPECT_FALSE(info.record({0, 1'000}, now, now).memory_high);
  EXPECT_FALSE(info.record({0, 20'000'000'000}, now, now).memory_high);
}

TEST(SystemInfo, TheOwnProcessShowsItsMemoryAndTheCpuItBurns) {
  OwnProcess process;
  auto first = process.refresh();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->cpu_percent, 0);
  EXPECT_GT(first->memory_bytes, 1'000'000u);
  auto until = std::chrono::steady_clock::now() + 200ms;
  volatile std::uint64_t spin = 0;
  while (std::chrono::steady_clock::now() < until) spin = spin + 1;
  auto second = process.refresh();
  ASSERT_TRUE(second);
  EXPECT_GT(second->cpu_percent, 5);  // a loaded machine may not give the spin a whole core
  EXPECT_LT(second->cpu_percent, 150);
}

TEST(SystemInfo, TheModelSamplesEveryPeriodOnTheUiThread) {
  kivoui::core::AppOptions options;
  options.platform = std::make_unique<kivoui::platform::TestPlatformServices>();
  options.window_system = std::make_unique<kivoui::platform::TestWindowSystem>();
  kivoui::core::App app(std::move(options));
  app.update([](kivoui::core::AppContext& cx) { register_system_info(cx); });
  auto samples = [&] {
    return app.read([](const kivoui::core::AppContext& cx) {
      return cx.read_model(cx.get_singleton_model<SystemInfo>()).cpu_samples().size();
    });
  };
  EXPECT_EQ(samples(), 0u);
  const auto started = std::chrono::steady_clock::now();
  const auto deadline = started + 3 * SystemInfo::sample_period;
  while (samples() < 2 && std::chrono::steady_clock::now() < deadline) {
    if (app.run_until_idle() == 0) std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(samples(), 2u);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 2 * SystemInfo::sample_period);
}

}  // namespace
}  // namespace kivo::system::info
