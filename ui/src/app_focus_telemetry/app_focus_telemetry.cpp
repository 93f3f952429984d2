#include "app_focus_telemetry/app_focus_telemetry.h"

#include <ctime>
#include <limits>

#include "log.h"

namespace kivoui::app_focus_telemetry {

std::chrono::year_month_day local_date(Clock::time_point at) {
  const std::time_t t = Clock::to_time_t(at);
  std::tm local{};
  localtime_r(&t, &local);
  return std::chrono::year_month_day{std::chrono::year{local.tm_year + 1900},
                                     std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                     std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
}

void AppFocusTelemetry::start_focus(Clock::time_point now, const DailyTotalSink& sink) {
  focus_start_ = now;
  flush_daily_total(now, sink);
}

void AppFocusTelemetry::record_focus(Clock::time_point now, const DailyTotalSink& sink) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - focus_start_);
  flush_daily_total(now, sink);
  if (!add(elapsed))
    kivo::log::get("kivoui::app_focus_telemetry")
        ->info("Unable to increase the running total daily app focus duration.");
}

void AppFocusTelemetry::flush_daily_total(Clock::time_point now, const DailyTotalSink& sink) {
  const auto day = local_date(day_start_);
  if (local_date(now) <= day) return;
  if (sink) sink(static_cast<double>(running_total_.whole_milliseconds()) / 1000.0, day);
  running_total_ = {};
  day_start_ = now;
}

bool AppFocusTelemetry::add(std::chrono::nanoseconds elapsed) {
  constexpr std::int64_t billion = 1'000'000'000;
  std::int64_t seconds = elapsed.count() / billion;
  std::int64_t nanos = elapsed.count() % billion + running_total_.nanos;
  if (nanos < 0) {
    nanos += billion;
    seconds -= 1;
  } else if (nanos >= billion) {
    nanos -= billion;
    seconds += 1;
  }
  std::int64_t sum = 0;
  if (__builtin_add_overflow(running_total_.seconds, seconds, &sum)) return false;
  // The total is bounded in milliseconds: |sum * 1000 + nanos / 1e6| <= 2^63 - 1.
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t max_seconds = limit / 1000;
  if (sum > max_seconds || sum < -max_seconds) return false;
  const std::int64_t millis_left = limit - max_seconds * 1000;  // 807
  if (sum == max_seconds && nanos / 1'000'000 > millis_left) return false;
  running_total_ = {sum, static_cast<std::int32_t>(nanos)};
  return true;
}

}  // namespace kivoui::app_focus_telemetry
