// At most one delivery per period. The first item after a quiet period goes out at once; items
// that arrive while the period runs collapse into one, delivered when the period ends, and that
// delivery starts the next period. The newest item thus always gets through.
//
// The caller owns the timer: when `offer` declines an item it arms one for `deadline()` and calls
// `fire` when it runs. Time is passed in, so tests drive it by hand. One thread.
#pragma once

#include <chrono>
#include <optional>

namespace kivo::terminal {

class Throttle {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Throttle(Clock::duration period) : period_(period) {}

  // An item arrived: true when it is to be delivered now.
  bool offer(Clock::time_point now) {
    if (in_period_ && now < period_end_) {
      pending_ = true;
      return false;
    }
    // Quiet, or a period whose timer has not run yet: this newest item goes at once.
    pending_ = false;
    start_period(now);
    return true;
  }

  // The caller's timer ran: true when a collapsed item is to be delivered now.
  bool fire(Clock::time_point now) {
    if (!in_period_ || now < period_end_) return false;
    if (!pending_) {
      in_period_ = false;
      return false;
    }
    pending_ = false;
    start_period(now);
    return true;
  }

  // When the caller's timer is to run: the end of the current period while an item waits.
  std::optional<Clock::time_point> deadline() const {
    if (!pending_) return std::nullopt;
    return period_end_;
  }
  bool pending() const { return pending_; }
  Clock::duration period() const { return period_; }

 private:
  void start_period(Clock::time_point now) {
    in_period_ = true;
    period_end_ = now + period_;
  }

  Clock::duration period_;
  // A plain time point beside a flag: GCC 12 misreads an optional one as uninitialized.
  bool in_period_ = false;
  Clock::time_point period_end_{};
  bool pending_ = false;
};

// The view refreshes on session wake-ups at most 60 times a second.
inline constexpr std::chrono::nanoseconds wakeup_throttle_period{16'666'000};
// Link detection runs at most 25 times a second.
inline constexpr std::chrono::milliseconds link_detection_throttle_period{40};

}  // namespace kivo::terminal
