/*
 * Turns the timer's marks into durations, and those into ordered JSON, without changing the timer.
 */
#include "lib/interval_timer.h"

namespace kivo::interval_timer {

std::vector<ReportEntry> IntervalTimer::report() const {
  std::vector<ReportEntry> entries;
  entries.reserve(marks_.size());
  Instant previous = start_;
  std::uint64_t total = 0;
  for (const auto& mark : marks_) {
    std::uint64_t marginal = 0;
    // A mark earlier than its predecessor, possible through mark_at, counts as 0; its negative
    // difference would wrap to a huge unsigned value.
    if (mark.instant > previous) {
      marginal = static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::milliseconds>(mark.instant - previous).count());
    }
    // Marks 1.6 ms and 3.2 ms after the start add 1 and 1, giving 2.
    total += marginal;
    entries.push_back({mark.name, marginal, total});
    previous = mark.instant;
  }
  return entries;
}

nlohmann::ordered_json report_json(const std::vector<ReportEntry>& report) {
  auto list = nlohmann::ordered_json::array();
  for (const auto& entry : report) {
    nlohmann::ordered_json item;
    item["name"] = entry.name;
    item["marginal_duration_ms"] = entry.marginal_duration_ms;
    item["cumulative_duration_ms"] = entry.cumulative_duration_ms;
    list.push_back(std::move(item));
  }
  return list;
}

}  // namespace kivo::interval_timer
