// Focused time per local day, under a time zone five hours behind UTC, so that local and UTC
// dates differ around midnight.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app_focus_telemetry/app_focus_telemetry.h"
#include "captured_log.h"

namespace kivoui::app_focus_telemetry {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

class FocusTelemetry : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) old_tz_ = tz;
    setenv("TZ", "EST5", 1);
    tzset();
  }
  void TearDown() override {
    if (old_tz_) {
      setenv("TZ", old_tz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // A local wall-clock time in the test's zone (UTC-5).
  static Clock::time_point local(year_month_day day, hours h, minutes m) {
    return Clock::time_point(sys_days{day}) + h + m + 5h;
  }

  struct Sent {
    double seconds;
    year_month_day day;
  };
  std::vector<Sent> sent;
  DailyTotalSink sink = [this](double seconds, year_month_day day) { sent.push_back({seconds, day}); };

 private:
  std::optional<std::string> old_tz_;
};

TEST_F(FocusTelemetry, PeriodsOfOneDayAddUpAndNothingIsSent) {
  const year_month_day day = 2026y / December / 27;
  AppFocusTelemetry t(local(day, 8h, 0min));
  t.start_focus(local(day, 9h, 0min), sink);
  t.record_focus(local(day, 9h, 10min), sink);
  t.start_focus(local(day, 23h, 0min), sink);
  t.record_focus(local(day, 23h, 5min) + 500ms, sink);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(t.running_total(), (FocusSpan{15 * 60, 500'000'000}));
}

TEST_F(FocusTelemetry, APeriodOverMidnightSendsTheDayBeforeAndCountsWholeInTheNewDay) {
  const year_month_day day = 2026y / December / 27;
  AppFocusTelemetry t(local(day, 8h, 0min));
  t.start_focus(local(day, 9h, 0min), sink);
  t.record_focus(local(day, 9h, 10min), sink);
  // 23:50 local is already the next day in UTC: the day is still the local one.
  t.start_focus(local(day, 23h, 50min), sink);
  EXPECT_TRUE(sent.empty());
  t.record_focus(local(2026y / December / 28, 0h, 20min), sink);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_DOUBLE_EQ(sent[0].seconds, 600.0);
  EXPECT_EQ(sent[0].day, day);
  EXPECT_EQ(t.running_total(), (FocusSpan{30 * 60, 0}));
  EXPECT_EQ(t.day_start(), local(2026y / December / 28, 0h, 20min));
  // Becoming active again on the same new day sends nothing more.
  t.start_focus(local(2026y / December / 28, 1h, 0min), sink);
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(FocusTelemetry, ATotalThatWouldOverflowIsLeftAsItWasAndLogged) {
  kivoui::testing::captured_log();
  const year_month_day day = 2026y / December / 27;
  AppFocusTelemetry t(local(day, 8h, 0min));
  const std::int64_t max_seconds = std::numeric_limits<std::int64_t>::max() / 1000;
  const FocusSpan near_limit{max_seconds, 800'000'000};
  t.set_running_total(near_limit);
  t.start_focus(local(day, 9h, 0min), sink);
  t.record_focus(local(day, 9h, 0min) + 7ms, sink);  // 807 ms: the largest total that fits
  EXPECT_EQ(t.running_total(), (FocusSpan{max_seconds, 807'000'000}));
  t.start_focus(local(day, 10h, 0min), sink);
  t.record_focus(local(day, 10h, 0min) + 1ms, sink);
  EXPECT_EQ(t.running_total(), (FocusSpan{max_seconds, 807'000'000}));
  EXPECT_TRUE(kivoui::testing::logged("Unable to increase the running total daily app focus duration."));
}

}  // namespace
}  // namespace kivoui::app_focus_telemetry
