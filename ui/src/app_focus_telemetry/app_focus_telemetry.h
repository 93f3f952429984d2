// How long the application has had focus today: the running total of focused time, the day it
// belongs to and when the current focus period began. The application calls `start_focus` when
// it becomes active and `record_focus` when it resigns; the total of a finished day goes out
// through the sink once a later local date is seen, so a focus period that spans midnight is
// counted whole in the new day.
//
// UI thread only; no locking.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace kivoui::app_focus_telemetry {

using Clock = std::chrono::system_clock;

// Receives a finished day: its focused time in seconds and the local date of the day.
using DailyTotalSink = std::function<void(double seconds, std::chrono::year_month_day day)>;

// A signed span kept as whole seconds and nanoseconds, as wide as the totals it must hold.
struct FocusSpan {
  std::int64_t seconds = 0;
  std::int32_t nanos = 0;  // in 0..999,999,999
  friend bool operator==(const FocusSpan&, const FocusSpan&) = default;
  std::int64_t whole_milliseconds() const { return seconds * 1000 + nanos / 1'000'000; }
};

// The local calendar date of an instant.
std::chrono::year_month_day local_date(Clock::time_point at);

class AppFocusTelemetry {
 public:
  explicit AppFocusTelemetry(Clock::time_point now = Clock::now()) : day_start_(now), focus_start_(now) {}

  void start_focus(const DailyTotalSink& sink) { start_focus(Clock::now(), sink); }
  void record_focus(const DailyTotalSink& sink) { record_focus(Clock::now(), sink); }
  void start_focus(Clock::time_point now, const DailyTotalSink& sink);
  void record_focus(Clock::time_point now, const DailyTotalSink& sink);
  // Sends the total of a finished day and starts the next one at `now`; nothing when `now` is
  // still on the day's local date.
  void flush_daily_total(Clock::time_point now, const DailyTotalSink& sink);

  const FocusSpan& running_total() const { return running_total_; }
  Clock::time_point day_start() const { return day_start_; }

  // Adds `elapsed` unless the sum leaves what the total can hold (plus or minus 2^63 - 1
  // milliseconds); answers whether it was added.
  bool add(std::chrono::nanoseconds elapsed);
  void set_running_total(FocusSpan total) { running_total_ = total; }

 private:
  FocusSpan running_total_;
  Clock::time_point day_start_;
  Clock::time_point focus_start_;
};

}  // namespace kivoui::app_focus_telemetry
