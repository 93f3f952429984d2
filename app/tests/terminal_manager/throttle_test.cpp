#include <gtest/gtest.h>

#include "terminal/throttle.h"

namespace kivo::terminal {
namespace {

using namespace std::chrono_literals;
using Clock = Throttle::Clock;

// Delivers what the throttle lets through, running the caller's timer whenever it is due.
struct Driver {
  Throttle throttle{wakeup_throttle_period};
  std::vector<Clock::time_point> delivered;

  void offer(Clock::time_point now) {
    run_timer_until(now);
    if (throttle.offer(now)) delivered.push_back(now);
  }
  void run_timer_until(Clock::time_point now) {
    while (auto due = throttle.deadline()) {
      if (*due > now) return;
      if (throttle.fire(*due)) delivered.push_back(*due);
    }
  }
};

TEST(Throttle, ABurstGivesOneDeliveryAtOnceAndOneWhenThePeriodEnds) {
  Driver d;
  const auto t0 = Clock::time_point{} + 1h;
  for (int i = 0; i < 1000; ++i) d.offer(t0 + i * 10us);  // 1,000 wake-ups within 10 ms
  d.run_timer_until(t0 + 1s);
  ASSERT_EQ(d.delivered.size(), 2u);
  EXPECT_EQ(d.delivered[0], t0);
  EXPECT_EQ(d.delivered[1], t0 + wakeup_throttle_period);
  // The second delivery started a period that ended with nothing waiting: idle again.
  EXPECT_FALSE(d.throttle.deadline());
}

TEST(Throttle, AnItemAfterAQuietPeriodGoesAtOnce) {
  Driver d;
  const auto t0 = Clock::time_point{} + 1h;
  d.offer(t0);
  d.offer(t0 + 1s);
  d.offer(t0 + 1s + wakeup_throttle_period);  // exactly at the period's end: not held back
  EXPECT_EQ(d.delivered, (std::vector{t0, t0 + 1s, t0 + 1s + wakeup_throttle_period}));
}

TEST(Throttle, ASteadyStreamIsHeldToOneDeliveryPerPeriod) {
  Driver d;
  const auto t0 = Clock::time_point{} + 1h;
  for (auto t = t0; t < t0 + 1s; t += 100us) d.offer(t);
  d.run_timer_until(t0 + 2s);
  // 1 s of items at 60 a second, plus the newest one when the last period ends.
  EXPECT_GE(d.delivered.size(), 60u);
  EXPECT_LE(d.delivered.size(), 61u);
  for (std::size_t i = 1; i < d.delivered.size(); ++i) {
    EXPECT_GE(d.delivered[i] - d.delivered[i - 1], wakeup_throttle_period);
  }
  EXPECT_GE(d.delivered.back(), t0 + 1s - 100us);  // the newest item got through
}

TEST(Throttle, ATimerThatRunsEarlyOrWithNothingWaitingDeliversNothing) {
  Throttle throttle(40ms);
  const auto t0 = Clock::time_point{} + 1h;
  EXPECT_FALSE(throttle.fire(t0));
  EXPECT_TRUE(throttle.offer(t0));
  EXPECT_FALSE(throttle.offer(t0 + 1ms));
  EXPECT_EQ(throttle.deadline(), t0 + 40ms);
  EXPECT_FALSE(throttle.fire(t0 + 39ms));
  EXPECT_TRUE(throttle.pending());
  EXPECT_TRUE(throttle.fire(t0 + 40ms));
  EXPECT_FALSE(throttle.fire(t0 + 80ms));
  EXPECT_FALSE(throttle.deadline());
}

}  // namespace
}  // namespace kivo::terminal
